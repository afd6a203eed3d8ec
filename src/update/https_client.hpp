#pragma once
// The HTTPS client of the checking task: GET only, certificate verification on, https only for
// the first request and for every redirect, at most 5 redirects in a row, 90 s for one request
// with its redirects and its body. libcurl follows the redirects and keeps the headers; a 3xx
// other than 301, 302, 303, 307 and 308 reaches OnHead as a final response, which must refuse
// it if it carries a Location (libcurl would follow that one too).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vedad {

inline constexpr const char* kBadRedirect = "잘못된 배포 주소 이동";
inline constexpr int kMaxRequests = 6;  // the first request and 5 redirects
inline constexpr std::chrono::seconds kRequestTime{90};

// Called once the final response's headers have arrived, before any body byte is read, with the
// status code and the announced length (nothing when the server announces none). An error stops
// the request and is returned by get.
using OnHead = std::function<Status(int status, std::optional<uint64_t> length)>;
// Called for each piece of the body; an error stops the request and is returned by get.
using OnBody = std::function<Status(std::string_view piece)>;

class HttpsClient {
 public:
  virtual ~HttpsClient() = default;
  // One GET of url, following redirects; a transport failure is returned as it is.
  virtual Status get(const std::string& url, const OnHead& head, const OnBody& body) = 0;
};

// The libcurl client. Trusts the system's certificate store, or the authority named by the
// standard SSL_CERT_FILE / SSL_CERT_DIR variables when they are set. One client serves one task.
std::unique_ptr<HttpsClient> newHttpsClient(std::chrono::milliseconds limit = kRequestTime);

}  // namespace vedad
