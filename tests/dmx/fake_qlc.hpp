#pragma once
// A websocket server on 127.0.0.1 that plays QLC+: it answers the probe (after some unrelated
// messages, if asked), records every other message, and can stay silent, refuse the handshake,
// ignore close frames as QLC+ does, or end the connection as QLC+ does when it quits.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/detail/socket_ops.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace vedad::testing {

class FakeQLC {
 public:
  enum class Mode {
    answer,  // answers the probe, answers close frames
    deaf,    // answers the probe, then never answers anything (the real QLC+ and close frames)
    silent,  // accepts the websocket, never answers the probe
    mute,    // accepts TCP, never answers the handshake
    refuse,  // refuses the handshake with 403
    stall,   // answers the probe, then stops reading, so the connection backs up
  };

  explicit FakeQLC(Mode mode = Mode::answer, int chatter = 0)
      : mode_(mode), chatter_(chatter), acceptor_(io_) {
    const boost::asio::ip::tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(at.protocol());
    // Small, so that a peer that stops reading backs up soon.
    if (mode == Mode::stall) {
      acceptor_.set_option(boost::asio::socket_base::receive_buffer_size(2048));
    }
    acceptor_.bind(at);
    acceptor_.listen();
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeQLC() {
    {
      std::lock_guard l(m_);
      stopping_ = true;
      cv_.notify_all();
    }
    drop();
    // Wakes the accept that waits for the next connection; serve sees stopping_ and returns.
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }

  std::string address() const {
    return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/qlcplusWS";
  }

  // Every message but the probe, in order of arrival.
  std::vector<std::string> messages() {
    std::lock_guard l(m_);
    return messages_;
  }
  std::vector<std::string> takeMessages() {
    std::lock_guard l(m_);
    return std::exchange(messages_, {});
  }
  // Waits until n messages (besides the probe) have arrived.
  bool waitFor(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, limit, [&] { return messages_.size() >= n; });
  }
  std::string probe() {
    std::lock_guard l(m_);
    return probe_;
  }
  std::string origin() {
    std::lock_guard l(m_);
    return origin_;
  }
  std::string userAgent() {
    std::lock_guard l(m_);
    return userAgent_;
  }
  // Whether the connection ended (close frame or TCP end).
  bool waitEnded(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, limit, [&] { return ended_; });
  }
  // QLC+ quitting: the TCP connection ends without a close frame.
  void drop() {
    std::lock_guard l(m_);
    if (fd_ == kNone) return;
    boost::system::error_code ec;
    boost::asio::detail::socket_ops::shutdown(fd_, boost::asio::socket_base::shutdown_both, ec);
  }

 private:
  void serve() {
    namespace http = boost::beast::http;
    namespace websocket = boost::beast::websocket;
    for (;;) {
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      {
        std::lock_guard l(m_);
        if (stopping_) return;
        fd_ = socket.native_handle();
        ended_ = false;
      }
      boost::beast::flat_buffer buffer;
      if (mode_ == Mode::mute) {
        char raw[512];
        while (!ec) socket.read_some(boost::asio::buffer(raw), ec);
        finish();
        continue;
      }
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (ec) {
        finish();
        continue;
      }
      {
        std::lock_guard l(m_);
        origin_ = std::string(req[http::field::origin]);
        userAgent_ = std::string(req[http::field::user_agent]);
      }
      if (mode_ == Mode::refuse) {
        http::response<http::string_body> res{http::status::forbidden, req.version()};
        res.body() = "no";
        res.prepare_payload();
        http::write(socket, res, ec);
        finish();
        continue;
      }
      websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(socket));
      ws.accept(req, ec);
      while (!ec) {
        buffer.clear();
        ws.read(buffer, ec);
        if (ec) break;
        std::string text = boost::beast::buffers_to_string(buffer.data());
        if (text.starts_with("QLC+API|getChannelsValues|1|1|1")) {
          bool first = false;
          {
            std::lock_guard l(m_);
            first = probe_.empty();
            if (first) probe_ = text;
          }
          if (mode_ == Mode::silent) continue;
          ws.text(true);
          // The bridge asks again at each refresh: answered, not kept as a message.
          if (!first) {
            ws.write(boost::asio::buffer(std::string("QLC+API|getChannelsValues|1|1|0|#000000")),
                     ec);
            continue;
          }
          for (int i = 0; i < chatter_; ++i) {
            ws.write(boost::asio::buffer(
                         std::string(i % 2 ? "QLC+API|getChannelsValues" : "QLC+API|isAlive|1")),
                     ec);
          }
          ws.write(boost::asio::buffer(std::string("QLC+API|getChannelsValues|1|1|0|#000000")), ec);
          if (mode_ == Mode::stall) {
            std::unique_lock l(m_);
            cv_.wait(l, [&] { return stopping_; });
            break;
          }
          if (mode_ == Mode::deaf) {
            // Reads the raw bytes from now on, so a close frame is never answered.
            char raw[512];
            while (!ec) {
              std::size_t n = ws.next_layer().read_some(boost::asio::buffer(raw), ec);
              if (n > 0) {
                std::lock_guard l(m_);
                rawBytes_ += n;
              }
            }
          }
          continue;
        }
        std::lock_guard l(m_);
        messages_.push_back(text);
        cv_.notify_all();
      }
      finish();
    }
  }

  void finish() {
    std::lock_guard l(m_);
    fd_ = kNone;
    ended_ = true;
    cv_.notify_all();
  }

  Mode mode_;
  int chatter_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> messages_;
  std::string probe_, origin_, userAgent_;
  std::size_t rawBytes_ = 0;
  static constexpr boost::asio::detail::socket_type kNone = boost::asio::detail::invalid_socket;
  boost::asio::detail::socket_type fd_ = kNone;
  bool ended_ = false;
  bool stopping_ = false;
};

}  // namespace vedad::testing
