#pragma once
// A local HTTPS server for the updater's tests: 127.0.0.1 on an ephemeral port, with a
// certificate from a test authority made at start. SSL_CERT_FILE points at that authority, so
// the real client trusts this server and nothing else.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vedad::test {

// What the server sends for one request.
struct Reply {
  int status = 200;
  std::string body{};
  std::vector<std::pair<std::string, std::string>> headers{};
  bool announce = true;  // Content-Length; otherwise the body goes out chunked
  // Content-Length to announce in place of the body's own size; the connection then stays open
  // without sending more, so a client that reads the body waits.
  long long announced = -1;
};

class TlsServer {
 public:
  using Handler = std::function<Reply(const std::string& target)>;
  explicit TlsServer(Handler handler);
  ~TlsServer();

  // "https://127.0.0.1:<port>"
  std::string origin() const;
  // The targets requested so far, in order.
  std::vector<std::string> requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The test authority's certificate (PEM).
const std::string& authorityPem();

// A fixed file tree: target -> reply; anything else is 404.
TlsServer::Handler files(std::map<std::string, Reply> tree);

}  // namespace vedad::test
