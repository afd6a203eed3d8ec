#pragma once
// The HTTP/1.1 server of the local API. A fixed, small set of threads serves every connection:
// one thread does all the socket work and a few workers run the handler, so a request that waits
// for the application lock or the dock holds up only its own connection, and a crowd of clients
// costs no threads. Quick requests (see HttpRoles) have workers of their own, so they never
// queue behind slow ones. At most a set number of connections are open; a new one beyond that
// closes the oldest idle one (first those that never sent a kept request), or is closed at once
// when none is idle.
//
// Reading a request (its head, then its body) must finish within the read limits, counted
// from the moment the server starts waiting for it; writing a reply has no limit. A body over
// the body limit is not kept: the handler sees BodyTooLarge and the connection closes after
// the reply. Only one large body is read and handled at a time; another one waits for its
// turn up to the read limit (its read limit then starts again), else it is not read and the
// handler sees Busy.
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
  bool Busy = false;          // a large body while another one is handled; the body is unread
  // The client's address.
  boost::asio::ip::address Peer;
};
using HttpReply = http::response<http::string_body>;
// Called on one of the server's workers; may block, but holds up a worker while it does.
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
  // A body above this size (or of unknown size) waits for no other: it is read and handled
  // only while no other such body is.
  std::size_t LargeBody = 1024 * 1024;
  std::size_t Connections = 64;  // open at once
  std::size_t Workers = 4;       // handler calls at once
  std::size_t QuickWorkers = 2;  // handler calls of quick requests at once, besides those
};

// What the server asks of a request head; either may be empty (no request is).
struct HttpRoles {
  // A cheap request: it and its screen run on the quick workers.
  std::function<bool(const http::request<http::string_body>& head)> Quick;
  // A connection that sent a whole request of this kind is the last to be closed for room.
  std::function<bool(const http::request<http::string_body>& head)> Kept;
};

class HttpServer {
 public:
  // Takes over the listening socket and serves until close(). The server's socket thread runs
  // the listener's io_context, which nothing else may run and which must outlive the server.
  static std::shared_ptr<HttpServer> start(boost::asio::ip::tcp::acceptor& listener,
                                           HttpHandler handler, HttpLimits limits = {},
                                           HttpScreen screen = {}, HttpRoles roles = {});
  virtual ~HttpServer() = default;
  // Closes the listener and every open connection at once; returns when no new request can
  // start.
  virtual void close() = 0;
};

}  // namespace vedad
