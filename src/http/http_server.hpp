#pragma once
// The HTTP/1.1 server of the local API: every connection is served on a thread of its own,
// so a request that waits for the application lock or the dock never holds up another.
//
// Reading a request (its head, then its body) must finish within the read limits, counted
// from the moment the server starts waiting for it; writing a reply has no limit. A body over
// the body limit is not kept: the handler sees BodyTooLarge and the connection closes after
// the reply.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace vedad {

namespace http = boost::beast::http;

struct HttpRequest {
  http::request<http::string_body> Message;
  bool BodyTooLarge = false;  // the body went over the limit; Message.body() is incomplete
};
using HttpReply = http::response<http::string_body>;
// Called on the connection's own thread; may block.
using HttpHandler = std::function<HttpReply(const HttpRequest&)>;
// Called with the request head before its body is read: a reply answers the request and the
// body is dropped unread; nothing means the handler needs the whole request.
using HttpScreen =
    std::function<std::optional<HttpReply>(const http::request<http::string_body>& head)>;

struct HttpLimits {
  std::chrono::milliseconds ReadHeader{4000};  // the request head
  std::chrono::milliseconds Read{4000};        // the whole request, body included
  // The dashboard sizes its key-picture upload to fit (it lowers the JPEG quality for the
  // largest shows).
  std::size_t Body = 16 * 1024 * 1024;
};

class HttpServer {
 public:
  // Takes over the listening socket and serves until close().
  static std::shared_ptr<HttpServer> start(boost::asio::ip::tcp::acceptor& listener,
                                           HttpHandler handler, HttpLimits limits = {},
                                           HttpScreen screen = {});
  virtual ~HttpServer() = default;
  // Closes the listener and every open connection at once; returns when no new request can
  // start.
  virtual void close() = 0;
};

}  // namespace vedad
