#include "http/http_server.hpp"

#include <algorithm>
#include <atomic>
#include <list>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/log.hpp"
#include "platform/memory.hpp"
#include "platform/thread_priority.hpp"

namespace vedad {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

// The request head, and one header field in it (the parser keeps a field's length in 16 bits,
// two bytes of it for its own use). A head over either is answered 431.
constexpr std::uint32_t kHeaderLimit = 1024 * 1024;
constexpr std::size_t kFieldLimit = 65535 - 2;
constexpr std::size_t kReadChunk = 64 * 1024;
// After a failed accept (descriptors exhausted) or thread start, the pause before the next try.
constexpr auto kRetryPause = 100ms;
constexpr auto kLargeTurnPoll = 10ms;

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

HttpReply headTooLarge() {
  HttpReply reply(http::status::request_header_fields_too_large, 11);
  reply.set(http::field::content_type, "text/plain; charset=utf-8");
  reply.body() = fmt::format("요청 헤더가 너무 큽니다: 전체 {}바이트, 필드 하나 {}바이트까지\n",
                             kHeaderLimit, kFieldLimit);
  reply.keep_alive(false);
  return reply;
}

// Reads the request head into the parser, as http::async_read_header does, except that a field
// the parser cannot hold ends the read with header_limit instead of an exception that would end
// the connection without a reply.
asio::awaitable<void> readHead(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                               http::request_parser<http::string_body>& parser, error_code& ec) {
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  for (;;) {
    if (buffer.size() > 0) {
      try {
        buffer.consume(parser.put(buffer.data(), ec));
      } catch (const std::length_error&) {
        ec = http::error::header_limit;
        co_return;
      }
      if (ec == http::error::need_more) {
        ec = {};
      } else if (ec || parser.is_header_done()) {
        co_return;
      }
    }
    const std::size_t n = co_await stream.async_read_some(buffer.prepare(kReadChunk), token);
    if (ec == asio::error::eof) {
      // A connection that ends between requests ends quietly, as with the library's reader.
      ec = buffer.size() == 0 && !parser.got_some() ? http::error::end_of_stream
                                                    : http::error::partial_message;
    }
    if (ec) co_return;
    buffer.commit(n);
  }
}

// Starts a thread, trying again after a pause for as long as the system refuses one.
template <class F>
std::thread startThread(const F& f) {
  for (bool logged = false;; logged = true) {
    try {
      return std::thread(f);
    } catch (const std::system_error& e) {
      if (!logged) platform::logLine(std::string("HTTP: thread start: ") + e.what());
      std::this_thread::sleep_for(kRetryPause);
    }
  }
}

// Runs the context until it runs out of work; an exception that reaches it is logged and the
// context goes on.
void runLogged(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      platform::logLine(std::string("HTTP: ") + e.what());
    }
  }
}

void logFailure(const std::exception_ptr& e) {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    platform::logLine(std::string("HTTP: ") + x.what());
  } catch (...) {
    platform::logLine("HTTP: unknown failure");
  }
}

class Server final : public HttpServer {
 public:
  Server(tcp::acceptor& listener, HttpHandler handler, HttpScreen screen, HttpLimits limits,
         HttpRoles roles)
      : handler_(std::move(handler)),
        screen_(std::move(screen)),
        limits_(limits),
        roles_(std::move(roles)),
        io_(static_cast<asio::io_context&>(
            asio::query(listener.get_executor(), asio::execution::context))),
        acceptor_(std::move(listener)) {}

  void run() {
    asio::co_spawn(io_, acceptLoop(), logFailure);
    // The socket thread, which never takes the application lock, runs below the frame clock, so
    // a crowd of clients cannot keep the clock from its tick. The workers do take the lock: at
    // a lower priority, a worker holding it would be starved by the clients' own threads while
    // the clock waits for it.
    io_thread_ = startThread([this] {
      platform::lowerThreadPriority();
      runLogged(io_);
    });
    for (std::size_t i = 0; i < std::max<std::size_t>(limits_.Workers, 1); ++i) {
      workers_.push_back(startThread([this] { runLogged(work_); }));
    }
    for (std::size_t i = 0; i < std::max<std::size_t>(limits_.QuickWorkers, 1); ++i) {
      workers_.push_back(startThread([this] { runLogged(quick_); }));
    }
  }

  void close() override {
    if (closed_.exchange(true)) return;
    asio::post(io_, [this] {
      error_code ignored;
      acceptor_.close(ignored);
      retry_.cancel();
      for (Connection& c : open_) c.Stream.socket().close(ignored);
      io_work_.reset();
    });
    // The connections end as their sockets fail; one inside the handler ends once it returns.
    if (io_thread_.joinable()) io_thread_.join();
    work_work_.reset();
    quick_work_.reset();
    for (std::thread& t : workers_) {
      if (t.joinable()) t.join();
    }
  }

  ~Server() override { close(); }

 private:
  struct Connection {
    explicit Connection(tcp::socket socket) : Stream(std::move(socket)) {}
    beast::tcp_stream Stream;
    bool Idle = true;  // waiting for the head of a request
    bool Closing = false;
    bool Kept = false;  // it sent a whole kept request
    std::chrono::steady_clock::time_point IdleSince = std::chrono::steady_clock::now();
  };
  using Slot = std::list<Connection>::iterator;

  asio::awaitable<void> acceptLoop() {
    auto ec = error_code{};
    auto token = asio::redirect_error(asio::use_awaitable, ec);
    bool failing = false;
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(token);
      if (closed_ || ec == asio::error::operation_aborted) co_return;
      if (ec) {
        if (!failing) platform::logLine("HTTP: accept: " + ec.message());
        failing = true;
        // A descriptor held by an idle connection serves better as a new one.
        closeOldestIdle();
        retry_.expires_after(kRetryPause);
        co_await retry_.async_wait(token);
        continue;
      }
      failing = false;
      admit(std::move(socket));
    }
  }

  std::size_t openCount() const {
    std::size_t n = 0;
    for (const Connection& c : open_) n += c.Closing ? 0 : 1;
    return n;
  }

  // The oldest idle connection, those that never sent a kept request first (so the page's own
  // keep-alive connection outlasts a crowd of idle ones).
  bool closeOldestIdle() {
    Connection* oldest = nullptr;
    for (Connection& c : open_) {
      if (!c.Idle || c.Closing) continue;
      if (oldest == nullptr || (oldest->Kept && !c.Kept) ||
          (oldest->Kept == c.Kept && c.IdleSince < oldest->IdleSince)) {
        oldest = &c;
      }
    }
    if (oldest == nullptr) return false;
    oldest->Closing = true;
    error_code ignored;
    oldest->Stream.socket().close(ignored);
    return true;
  }

  void admit(tcp::socket socket) {
    if (openCount() >= limits_.Connections && !closeOldestIdle()) {
      error_code ignored;
      socket.close(ignored);
      return;
    }
    open_.emplace_front(std::move(socket));
    asio::co_spawn(io_, serve(open_.begin()), logFailure);
  }

  // Runs f on a worker (a quick one for a quick request) and resumes here with its result.
  template <class F>
  asio::awaitable<std::invoke_result_t<F&>> onWorker(bool quick, F f) {
    using R = std::invoke_result_t<F&>;
    co_return co_await asio::co_spawn(
        quick ? quick_ : work_, [&f]() -> asio::awaitable<R> { co_return f(); },
        asio::use_awaitable);
  }

  asio::awaitable<void> serve(Slot slot) {
    struct Leave {
      Server* server;
      Slot slot;
      ~Leave() { server->open_.erase(slot); }
    } leave{this, slot};
    Connection& conn = *slot;
    beast::tcp_stream& stream = conn.Stream;
    beast::flat_buffer buffer;
    auto ec_ = error_code{};
    auto token = asio::redirect_error(asio::use_awaitable, ec_);
    for (;;) {
      auto started = std::chrono::steady_clock::now();
      http::request_parser<http::string_body> parser;
      parser.header_limit(kHeaderLimit);
      parser.body_limit(limits_.Body);

      conn.Idle = true;
      conn.IdleSince = started;
      stream.expires_after(limits_.ReadHeader);
      co_await readHead(stream, buffer, parser, ec_);
      conn.Idle = false;
      // A head over the limits is answered at once, and the rest of it is dropped unread.
      const bool headOver = ec_ == http::error::header_limit;
      // A declared length over the limit ends the read right after a complete head.
      bool tooLarge = ec_ == http::error::body_limit;
      if (ec_ && !tooLarge && !headOver) break;
      const http::verb method = headOver ? http::verb::get : parser.get().method();
      const unsigned version = headOver ? 11 : parser.get().version();
      const bool clientKeeps = !headOver && parser.get().keep_alive();
      const bool quick = !headOver && roles_.Quick && roles_.Quick(parser.get());
      const bool kept = !headOver && roles_.Kept && roles_.Kept(parser.get());

      std::optional<HttpReply> early;
      if (headOver) {
        early = headTooLarge();
      } else if (screen_) {
        early = co_await onWorker(
            quick, [&] { return respond([&] { return screen_(parser.get()); }, version); });
      }
      bool unread = false;  // a body is left in the socket
      bool large = false;   // this request holds the one large-body turn
      HttpReply reply;
      if (early) {
        reply = std::move(*early);
        unread = headOver || !parser.is_done();
        conn.Kept = conn.Kept || (kept && !unread);
      } else {
        HttpRequest in;
        if (tooLarge) {
          in.BodyTooLarge = true;
          unread = true;
        } else if (isLarge(parser) && !co_await awaitLargeTurn()) {
          in.Busy = true;
          unread = true;
        } else {
          large = isLarge(parser);
          largeBusy_ = largeBusy_ || large;
          // A wait for the large-body turn is the server's own delay, not the client's.
          const auto from = large ? std::chrono::steady_clock::now() : started;
          stream.expires_at(std::max(started, from) + limits_.Read);
          if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            co_await asio::async_write(stream, asio::buffer(kContinue), token);
          }
          if (!ec_) co_await http::async_read(stream, buffer, parser, token);
          if (ec_ == http::error::body_limit) {
            in.BodyTooLarge = true;
            unread = true;
          } else if (ec_) {
            if (large) endLarge();
            break;
          }
        }
        conn.Kept = conn.Kept || (kept && !unread);
        in.Message = parser.release();
        error_code unknown;
        in.Peer = stream.socket().remote_endpoint(unknown).address();
        reply = co_await onWorker(quick, [&] {
          auto r = respond([&] { return handler_(in); }, version);
          // The large body goes before the turn passes on.
          if (large) in = HttpRequest{};
          return r;
        });
        if (large) endLarge();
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
          stream.expires_after(limits_.Read);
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

  // Waits while another large body is read and handled, at most the read limit; whether the
  // turn is free now.
  asio::awaitable<bool> awaitLargeTurn() {
    const auto until = std::chrono::steady_clock::now() + limits_.Read;
    asio::steady_timer pause(io_);
    while (largeBusy_ && !closed_ && std::chrono::steady_clock::now() < until) {
      pause.expires_after(kLargeTurnPoll);
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    co_return !largeBusy_;
  }

  // A body above the large size, or one whose size the head does not tell.
  bool isLarge(const http::request_parser<http::string_body>& parser) const {
    if (parser.is_done()) return false;
    auto length = parser.content_length();
    return !length || *length > limits_.LargeBody;
  }

  // Hands the large-body turn on and gives the memory of the large request back.
  void endLarge() {
    largeBusy_ = false;
    asio::post(work_, [] { platform::releaseFreeMemory(); });
  }

  HttpHandler handler_;
  HttpScreen screen_;
  HttpLimits limits_;
  HttpRoles roles_;
  // Every socket, on one thread: the listener's own context, since a socket cannot leave the
  // context it was opened in on every system (Wine has no call for moving a socket to another
  // completion port).
  asio::io_context& io_;
  asio::io_context work_;   // the handler calls, on the workers
  asio::io_context quick_;  // those of quick requests, on the quick workers
  asio::executor_work_guard<asio::io_context::executor_type> io_work_{io_.get_executor()};
  asio::executor_work_guard<asio::io_context::executor_type> work_work_{work_.get_executor()};
  asio::executor_work_guard<asio::io_context::executor_type> quick_work_{quick_.get_executor()};
  tcp::acceptor acceptor_;
  asio::steady_timer retry_{io_};
  // Touched only on the socket thread.
  std::list<Connection> open_;
  bool largeBusy_ = false;
  std::atomic<bool> closed_ = false;
  std::thread io_thread_;
  std::vector<std::thread> workers_;
};

}  // namespace

std::shared_ptr<HttpServer> HttpServer::start(tcp::acceptor& listener, HttpHandler handler,
                                              HttpLimits limits, HttpScreen screen,
                                              HttpRoles roles) {
  auto server = std::make_shared<Server>(listener, std::move(handler), std::move(screen), limits,
                                         std::move(roles));
  server->run();
  return server;
}

}  // namespace vedad
