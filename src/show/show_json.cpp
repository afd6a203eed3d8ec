/*
 * Converts a show to and from JSON through the generic readers and writers of base/json.hpp.
 */
#include "show/show_json.hpp"

#include "base/json.hpp"

namespace vedad {

boost::json::value toJSON(const Show& show) {
  // One writer holds the field order; the value is read back from its text.
  std::string text;
  json::Writer w(text);
  writeJSON(w, show);
  return *json::parse(text);
}

void writeJSON(json::Writer& out, const Show& show) {
  json::write(out, show);
}

std::string showFileText(const Show& show) {
  return json::encode(toJSON(show), 2);
}

Result<Show> showFromText(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error());
  // Starts from a fresh Show, so a null field keeps its default, such as Master 0.
  Show show;
  if (auto r = fromJSON(*doc, show); !r) return std::unexpected(r.error());
  return show;
}

Status fromJSON(const boost::json::value& v, Show& show) {
  return json::readInto(v, show);
}

// Fills the caller's Look in place: null fields keep the values it came with.
Status fromJSON(const boost::json::value& v, Look& look) {
  return json::readInto(v, look);
}

}  // namespace vedad
