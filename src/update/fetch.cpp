#include "update/fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

namespace vedad {
namespace {

// The address must parse, name the scheme https and a host, and carry no user information.
bool httpsAddress(const std::string& address) {
  CURLU* u = curl_url();
  if (u == nullptr) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  char* user = nullptr;
  char* password = nullptr;
  bool ok = curl_url_set(u, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            std::string_view(scheme) == "https" &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0' &&
            curl_url_get(u, CURLUPART_USER, &user, 0) == CURLUE_NO_USER &&
            curl_url_get(u, CURLUPART_PASSWORD, &password, 0) == CURLUE_NO_PASSWORD;
  curl_free(scheme);
  curl_free(host);
  curl_free(user);
  curl_free(password);
  curl_url_cleanup(u);
  return ok;
}

}  // namespace

Status fetchUpdate(HttpsClient& client, const std::string& address, const Sink& sink,
                   uint64_t limit) {
  if (!httpsAddress(address)) return fail(kNeedHTTPS);
  uint64_t copied = 0;
  auto head = [&](int status, std::optional<uint64_t> length) -> Status {
    if (status != 200 || (length && *length > limit)) {
      return fail(fmt::format(fmt::runtime(kBadResponse), status));
    }
    return {};
  };
  auto body = [&](std::string_view piece) -> Status {
    // Only the bytes up to limit + 1 are taken: one past the limit is enough to refuse.
    uint64_t room = limit + 1 - copied;
    if (piece.size() > room) piece = piece.substr(0, room);
    copied += piece.size();
    if (copied > limit) return fail(kBadSize);
    return sink(piece);
  };
  if (auto r = client.get(address, head, body); !r) return r;
  if (copied == 0) return fail(kBadSize);
  return {};
}

}  // namespace vedad
