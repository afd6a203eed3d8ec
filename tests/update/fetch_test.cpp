/*
 * Runs fetchUpdate with a real HTTPS client against a local TLS server and checks what reaches the
 * destination and which error comes back. The handler from site() picks the reply by request path,
 * and fetch() collects the delivered pieces next to the status, so a test can see how much arrived
 * before a failure. The server has to be made before the client, because making the first one
 * points SSL_CERT_FILE at the test authority.
 */
#include "update/fetch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/timing.hpp"
#include "tls_server.hpp"

namespace vedad {
namespace {

using test::Reply;

// Paths below /r/ form a chain: /r/5 leads to /r/4 and so on down to /r/0, which answers "done".
// Odd steps use 302 and even ones 307, so both kinds are followed. /huge and /stalled announce a
// length but send no body.
test::TlsServer::Handler site() {
  return [](const std::string& target) -> Reply {
    if (target == "/exact") return {.body = std::string(4096, 'x')};
    if (target == "/long") return {.body = std::string(4097, 'x')};
    if (target == "/long-chunked") return {.body = std::string(4097, 'x'), .announce = false};
    if (target == "/chunked") return {.body = std::string(3000, 'y'), .announce = false};
    if (target == "/empty") return {.body = ""};
    if (target == "/huge") return {.body = "", .announced = 1 << 20};
    if (target == "/stalled") return {.body = "", .announced = 10};
    if (target == "/to-http")
      return {.status = 302, .headers = {{"Location", "http://127.0.0.1:1/x"}}};
    if (target.starts_with("/r/")) {
      int n = std::stoi(target.substr(3));
      if (n == 0) return {.body = "done"};
      return {.status = n % 2 ? 302 : 307,
              .headers = {{"Location", "/r/" + std::to_string(n - 1)}}};
    }
    return {.status = 404, .body = "not found"};
  };
}

struct Fetched {
  Status status;
  std::string body;
};

// The default limit equals the size of /exact, so that body just fits and the 4097 bytes of the
// long ones are one too many.
Fetched fetch(HttpsClient& client, const std::string& url, uint64_t limit = 4096) {
  Fetched f;
  f.status = fetchUpdate(
      client, url,
      [&](std::string_view piece) -> Status {
        f.body.append(piece);
        return {};
      },
      limit);
  return f;
}

TEST(FetchUpdate, LimitsStatusesAndRedirects) {
  test::TlsServer server(site());
  auto client = newHttpsClient();
  const std::string o = server.origin();
  struct Case {
    std::string url;
    std::string error;  // empty: success
    std::size_t body;   // bytes that reached the destination
  };
  // /long is refused by its announced length before a byte is delivered, while /long-chunked
  // announces none and fails only after 4096 bytes have passed. Five redirects are followed, the
  // sixth is refused.
  const Case cases[] = {
      {o + "/exact", "", 4096},
      {o + "/chunked", "", 3000},
      {o + "/long", "업데이트 응답 오류 (200)", 0},
      {o + "/huge", "업데이트 응답 오류 (200)", 0},
      {o + "/long-chunked", kBadSize, 4096},
      {o + "/empty", kBadSize, 0},
      {o + "/missing", "업데이트 응답 오류 (404)", 0},
      {o + "/r/5", "", 4},
      {o + "/r/6", kBadRedirect, 0},
      {o + "/to-http", kBadRedirect, 0},
      {"http://127.0.0.1:1/latest.json", kNeedHTTPS, 0},
      {"https://user@127.0.0.1:1/latest.json", kNeedHTTPS, 0},
      {"https:///latest.json", kNeedHTTPS, 0},
      {"not an address", kNeedHTTPS, 0},
  };
  for (const auto& c : cases) {
    auto f = fetch(*client, c.url);
    if (c.error.empty()) {
      EXPECT_TRUE(f.status) << c.url << ": " << f.status.error().text();
    } else {
      ASSERT_FALSE(f.status) << c.url;
      EXPECT_EQ(f.status.error().text(), c.error) << c.url;
    }
    EXPECT_EQ(f.body.size(), c.body) << c.url;
  }
}

TEST(FetchUpdate, DestinationErrorIsReturnedUnchanged) {
  test::TlsServer server(site());
  auto client = newHttpsClient();
  auto r = fetchUpdate(
      *client, server.origin() + "/exact",
      [](std::string_view) -> Status { return fail("write setup: No space left on device"); },
      4096);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "write setup: No space left on device");
}

TEST(HttpsClient, RequiresATrustedCertificateAndFinishesInTime) {
  test::TlsServer server(site());
  {
    // The system's store does not know the test authority.
    std::string test = getenv("SSL_CERT_FILE");
    // The variable was set when the server was made. It is put back before the first ASSERT, which
    // would leave the test at once and keep the system's store in use for what follows.
    setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
    auto client = newHttpsClient();
    auto f = fetch(*client, server.origin() + "/exact");
    setenv("SSL_CERT_FILE", test.c_str(), 1);
    ASSERT_FALSE(f.status);
    EXPECT_NE(f.status.error().text().find("GET "), std::string::npos) << f.status.error().text();
    EXPECT_TRUE(f.body.empty());
  }
  auto quick = newHttpsClient(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  // The server announces 10 bytes, sends none and keeps the connection open, so only the client's
  // own limit of 300 ms can end this.
  auto f = fetch(*quick, server.origin() + "/stalled");
  EXPECT_FALSE(f.status);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(300) + testing::kLateBy);
}

}  // namespace
}  // namespace vedad
