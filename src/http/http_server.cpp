#include "http/http_server.hpp"

#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace vedad {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::uint32_t kHeaderLimit = 1024 * 1024;

// One accepted connection with the context its thread runs.
struct Connection {
  asio::io_context Io{1};
  tcp::socket Socket{Io};
};

// Runs our handler at the edge of the library: an exception becomes a 500 for this request.
template <class F>
auto respond(F&& f, unsigned version) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    HttpReply reply(http::status::internal_server_error, version);
    reply.set(http::field::content_type, "text/plain; charset=utf-8");
    reply.body() = std::string(e.what()) + "\n";
    reply.keep_alive(false);
    return reply;
  }
}

asio::awaitable<void> serve(tcp::socket socket, const HttpHandler& handler,
                            const HttpScreen& screen, HttpLimits limits) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  auto ec_ = error_code{};
  auto token = asio::redirect_error(asio::use_awaitable, ec_);
  for (;;) {
    auto started = std::chrono::steady_clock::now();
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(limits.Body);

    stream.expires_after(limits.ReadHeader);
    co_await http::async_read_header(stream, buffer, parser, token);
    // A declared length over the limit ends the read right after a complete head.
    bool tooLarge = ec_ == http::error::body_limit;
    if (ec_ && !tooLarge) break;
    const http::verb method = parser.get().method();
    const unsigned version = parser.get().version();
    const bool clientKeeps = parser.get().keep_alive();

    std::optional<HttpReply> early;
    if (screen) early = respond([&] { return screen(parser.get()); }, version);
    bool unread = false;  // a body is left in the socket
    HttpReply reply;
    if (early) {
      reply = std::move(*early);
      unread = !parser.is_done();
    } else {
      HttpRequest in;
      if (tooLarge) {
        in.BodyTooLarge = true;
        unread = true;
      } else {
        stream.expires_at(started + limits.Read);
        if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
          static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          co_await asio::async_write(stream, asio::buffer(kContinue), token);
          if (ec_) break;
        }
        co_await http::async_read(stream, buffer, parser, token);
        if (ec_ == http::error::body_limit) {
          in.BodyTooLarge = true;
          unread = true;
        } else if (ec_) {
          break;
        }
      }
      in.Message = parser.release();
      reply = respond([&] { return handler(in); }, version);
    }
    stream.expires_never();

    bool keep = !unread && clientKeeps && reply.keep_alive();
    reply.keep_alive(keep);
    reply.prepare_payload();
    if (method == http::verb::head) {
      auto size = reply.body().size();
      reply.body().clear();
      reply.content_length(size);
      http::response_serializer<http::string_body> sr(reply);
      sr.split(true);
      co_await http::async_write_header(stream, sr, token);
    } else {
      co_await http::async_write(stream, reply, token);
    }
    if (ec_) break;
    if (!keep) {
      // Unread input left in the socket would turn our close into a reset that can destroy
      // the reply on its way, so the rest of the request is read and dropped first.
      error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      if (unread) {
        stream.expires_after(limits.Read);
        char scratch[16384];
        for (;;) {
          co_await stream.async_read_some(asio::buffer(scratch), token);
          if (ec_) break;
        }
      }
      break;
    }
  }
  error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream.socket().close(ignored);
}

class Server final : public HttpServer, public std::enable_shared_from_this<Server> {
 public:
  Server(tcp::acceptor& listener, HttpHandler handler, HttpScreen screen, HttpLimits limits)
      : handler_(std::move(handler)), screen_(std::move(screen)), limits_(limits), acceptor_(io_) {
    error_code ec;
    auto endpoint = listener.local_endpoint(ec);
    acceptor_.assign(endpoint.protocol(), listener.release(ec), ec);
  }

  void run() {
    accept();
    thread_ = std::thread([self = shared_from_this()] { self->io_.run(); });
  }

  void close() override {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
      for (const auto& c : open_) c->Io.stop();
    }
    asio::post(io_, [this] {
      error_code ignored;
      acceptor_.close(ignored);
    });
    if (thread_.joinable()) thread_.join();
  }

  ~Server() override {
    if (thread_.joinable()) thread_.detach();
  }

 private:
  void accept() {
    auto conn = std::make_shared<Connection>();
    acceptor_.async_accept(conn->Socket, [self = shared_from_this(), conn](error_code ec) {
      if (ec == asio::error::operation_aborted || !self->acceptor_.is_open()) return;
      if (!ec) self->begin(conn);
      self->accept();
    });
  }

  void begin(const std::shared_ptr<Connection>& conn) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      open_.insert(conn);
    }
    std::thread([self = shared_from_this(), conn] {
      asio::co_spawn(conn->Io,
                     serve(std::move(conn->Socket), self->handler_, self->screen_, self->limits_),
                     asio::detached);
      try {
        conn->Io.run();
      } catch (const std::exception&) {
        // A failure inside one connection ends only that connection.
      }
      std::lock_guard lock(self->mutex_);
      self->open_.erase(conn);
    }).detach();
  }

  HttpHandler handler_;
  HttpScreen screen_;
  HttpLimits limits_;
  asio::io_context io_{1};
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  bool closed_ = false;
  std::set<std::shared_ptr<Connection>> open_;
};

}  // namespace

std::shared_ptr<HttpServer> HttpServer::start(tcp::acceptor& listener, HttpHandler handler,
                                              HttpLimits limits, HttpScreen screen) {
  auto server = std::make_shared<Server>(listener, std::move(handler), std::move(screen), limits);
  server->run();
  return server;
}

}  // namespace vedad
