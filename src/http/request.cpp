/*
 * Turns a JSON request body into a Request and back. decodeRequest parses under a memory budget
 * that grows with the body, then hands the known fields to one callback, which picks the member by
 * the name's position in a table. An error from the parser or from a field is returned in place of
 * the Request, so a caller never sees a half-filled one. encodeRequest writes the same ten keys,
 * so the struct, the table, the switch and the encoder have to change together.
 */
#include "http/request.hpp"

#include <array>

#include "base/base64.hpp"
#include "base/json.hpp"
#include "show/show_json.hpp"

namespace vedad {
namespace {

// Headroom for short bodies: an empty one still gets 4 MiB, and one of 1 MiB gets 3 + 4 = 7 MiB.
constexpr std::size_t kSmallBudget = 4 * 1024 * 1024;

}  // namespace

Result<Request> decodeRequest(std::string_view body) {
  // The parsed form of a body may take a few times its size and no more (a text of small
  // values costs far more parsed than written); past it the body is refused.
  json::BudgetResource budget(3 * body.size() + kSmallBudget);
  // The storage_ptr does not own the budget, so budget must stay declared before doc and be
  // destroyed after it.
  auto doc = json::parseFirst(body, boost::json::storage_ptr(&budget));
  if (!doc) return std::unexpected(doc.error());
  Request r;
  // The order is tied to the case numbers below: "Art" is 0 and "Universe" is 9, which the default
  // case takes. A name added without its own case would be read into Universe.
  static constexpr std::array<std::string_view, 10> names = {
      "Art", "Index", "Images", "Op", "Key", "Port", "Mode", "Config", "Rev", "Universe"};
  auto status =
      json::forFields(*doc, names, [&](std::size_t i, const boost::json::value& v) -> Status {
        switch (i) {
          case 0:
            return json::readInto(v, r.Art);
          case 1:
            return json::readInto(v, r.Index);
          case 2: {
            if (v.is_null()) return {};
            if (!v.is_array()) return std::unexpected(json::typeError("array"));
            // Decoded straight from the parsed text, with no copy of it in between.
            r.Images.clear();
            for (const boost::json::value& t : v.get_array()) {
              if (!t.is_null() && !t.is_string()) return std::unexpected(json::typeError("string"));
              // A null element is decoded as empty text, not skipped, so later pictures keep their
              // positions.
              auto bytes = decodeBase64(t.is_null() ? std::string_view{} : t.get_string());
              if (!bytes) return std::unexpected(bytes.error());
              r.Images.push_back(std::move(*bytes));
            }
            return {};
          }
          case 3:
            return json::readInto(v, r.Op);
          case 4:
            return json::readInto(v, r.Key);
          case 5:
            return json::readInto(v, r.Port);
          case 6:
            return json::readInto(v, r.Mode);
          case 7: {
            if (v.is_null()) {
              r.Config.reset();
              return {};
            }
            // Read into a local first, so r.Config is only set from a show that decoded without
            // error.
            Show show;
            if (auto s = fromJSON(v, show); !s) return s;
            r.Config = std::move(show);
            return {};
          }
          case 8:
            return json::readInto(v, r.Rev);
          default:
            return json::readInto(v, r.Universe);
        }
      });
  if (!status) return std::unexpected(status.error());
  return r;
}

std::string encodeRequest(const Request& request) {
  boost::json::object o;
  o["Art"] = request.Art;
  o["Index"] = static_cast<int64_t>(request.Index);
  boost::json::array images;
  for (const std::string& image : request.Images) images.emplace_back(encodeBase64(image));
  // No pictures are written as null, which decodeRequest accepts and leaves as an empty list.
  o["Images"] = request.Images.empty() ? boost::json::value(nullptr) : boost::json::value(images);
  o["Op"] = request.Op;
  o["Key"] = request.Key;
  o["Port"] = request.Port;
  o["Mode"] = request.Mode;
  o["Config"] = request.Config ? toJSON(*request.Config) : boost::json::value(nullptr);
  o["Rev"] = request.Rev;
  o["Universe"] = request.Universe;
  return json::encode(o);
}

}  // namespace vedad
