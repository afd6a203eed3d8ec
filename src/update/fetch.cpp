#include "update/fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

namespace vedad {
namespace {

// The address must parse, name the scheme https and a host, and carry no user information.
bool httpsAddress(const std::string& address) {
  // libcurl reads "https:///x" as the host "x"; an empty authority is no host.
  auto authority = address.find("://");
  if (authority == std::string::npos || address.compare(authority, 4, ":///") == 0) return false;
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
    // Nothing past the limit reaches the destination: one byte more is enough to refuse.
    uint64_t room = limit - copied;
    if (piece.size() > room) {
      if (auto r = sink(piece.substr(0, room)); !r) return r;
      copied = limit + 1;
      return fail(kBadSize);
    }
    copied += piece.size();
    return sink(piece);
  };
  if (auto r = client.get(address, head, body); !r) return r;
  if (copied == 0) return fail(kBadSize);
  return {};
}

}  // namespace vedad
