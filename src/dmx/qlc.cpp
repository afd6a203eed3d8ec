#include "dmx/qlc.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

namespace vedad {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

constexpr const char* kOrigin = "http://127.0.0.1:9999";
constexpr const char* kProbe = "QLC+API|getChannelsValues|1|1|1";
constexpr std::string_view kReplyPrefix = "QLC+API|getChannelsValues|1|";
constexpr auto kConnectLimit = 2s;
constexpr auto kReplyLimit = 2s;
constexpr auto kWriteLimit = 300ms;
constexpr auto kRefresh = 1s;
// QLC+ never answers a close frame; the connection is dropped after this.
constexpr auto kCloseLimit = 100ms;
// A QLC+ that stops reading (frozen) would let the messages pile up in the socket buffers
// unnoticed, so each refresh asks the probe's question again (QLC+ answers no ping); with
// nothing heard for this long the connection ends and the frame takes the fault path.
constexpr auto kSilenceLimit = 2500ms;

constexpr const char* kConnectError = "QLC+ 5의 웹 인터페이스(-w)를 확인하세요";
constexpr const char* kReplyError = "QLC+ Simple Desk 응답 없음";
constexpr const char* kEnded = "QLC+ 연결 종료";

struct Address {
  std::string Host, Port, Target;
};

// "ws://host:port/target": a host and a port must be named; the target defaults to "/".
std::optional<Address> parseAddress(std::string_view text) {
  auto url = boost::urls::parse_uri(text);
  if (!url || url->scheme() != "ws" || !url->has_authority() || url->has_userinfo() ||
      url->encoded_host().empty() || url->port().empty()) {
    return std::nullopt;
  }
  std::string_view target = url->encoded_resource();
  return Address{std::string(url->encoded_host()), std::string(url->port()),
                 target.empty() ? "/" : std::string(target)};
}

Error netError(const error_code& ec) {
  return Error(ec.message());
}

class QLCBridge final : public Serial {
 public:
  explicit QLCBridge(const std::vector<Fixture>& fixtures) : used_(usedChannels(fixtures)) {}
  ~QLCBridge() override { (void)close(); }

  // Connecting and the probe run on the caller's thread, before the reader task exists.
  Status open(const Address& a) {
    tcp::resolver resolver(ioc_);
    error_code result;
    bool timedOut = runWithin(
        kConnectLimit,
        [&](auto done) {
          resolver.async_resolve(
              a.Host, a.Port, [&, done](error_code ec, tcp::resolver::results_type r) {
                if (ec) return done(ec);
                net::async_connect(beast::get_lowest_layer(ws_), r, [&, done](error_code ec, auto) {
                  if (ec) return done(ec);
                  beast::get_lowest_layer(ws_).set_option(tcp::no_delay(true));
                  ws_.set_option(
                      websocket::stream_base::decorator([](websocket::request_type& req) {
                        req.set(beast::http::field::origin, kOrigin);
                        req.erase(beast::http::field::user_agent);
                      }));
                  ws_.async_handshake(a.Host + ":" + a.Port, a.Target, done);
                });
              });
        },
        result, [&] { resolver.cancel(); });
    if (timedOut) result = net::error::timed_out;
    if (result) {
      dropConnection();
      return fail(kConnectError, netError(result));
    }

    ws_.text(true);
    ws_.auto_fragment(false);
    timedOut = runWithin(
        kReplyLimit,
        [&](auto done) {
          ws_.async_write(net::buffer(std::string_view(kProbe)),
                          [&, done](error_code ec, std::size_t) {
                            if (ec) return done(ec);
                            awaitReply(done);
                          });
        },
        result, [] {});
    if (timedOut) result = net::error::timed_out;
    if (result) {
      dropConnection();
      return fail(kReplyError, netError(result));
    }
    heard_.store(Clock::now().time_since_epoch().count());
    readForever();
    work_.emplace(ioc_.get_executor());
    runner_ = std::thread([this] { ioc_.run(); });
    return {};
  }

  Status sendBreak() override { return {}; }

  // Only the channels that changed since the last full refresh travel, each as its own small
  // message; once a second every used channel goes out again.
  Result<std::size_t> write(std::span<const uint8_t> frame) override {
    if (ended_.load() || !runner_.joinable()) return fail(kEnded);
    const Instant now = Clock::now();
    if (now - Instant(Duration(heard_.load())) > kSilenceLimit) {
      ended_.store(true);
      net::post(ioc_, [this] { dropConnection(); });
      return fail(kEnded);
    }
    const bool refresh = since_ == Instant{} || now - since_ > kRefresh;
    Changes changes;
    for (std::size_t i = 0; i < frame.size() && i < kFrameSize; ++i) {
      if (!used_[i]) continue;
      if (!refresh && frame[i] == last_[i]) continue;
      changes.emplace_back(i, frame[i]);
    }
    Sent sent;
    auto outcome = sent.get_future();
    net::post(ioc_, [run = std::make_shared<WriteRun>(*this, changes, std::move(sent), refresh)] {
      run->start();
    });
    auto [count, ec] = outcome.get();
    for (std::size_t k = 0; k < count; ++k) last_[changes[k].first] = changes[k].second;
    if (ec) return std::unexpected(netError(ec));
    if (refresh) since_ = now;
    return frame.size();
  }

  // Sends a close frame but does not wait for QLC+ to answer it (it never does).
  Status close() override {
    // Reached when open never got as far as starting the thread, or when close has already run; no
    // other thread uses the socket then.
    if (!runner_.joinable()) {
      dropConnection();
      return {};
    }
    // Whichever comes first, the timer or the end of the close, drops the connection, which also
    // ends the outstanding read. The second drop finds the socket closed and does nothing.
    net::post(ioc_, [this] {
      auto timer = std::make_shared<net::steady_timer>(ioc_, kCloseLimit);
      timer->async_wait([this, timer](error_code) { dropConnection(); });
      ws_.async_close(websocket::close_code::normal, [this, timer](error_code) {
        timer->cancel();
        dropConnection();
      });
    });
    // Without the guard, run() returns once the posted close and the last read have ended, and
    // join waits for that. So close must not be called on the reader thread itself.
    work_.reset();
    runner_.join();
    return {};
  }

 private:
  // Starts the operations with a completion handler and runs them to the end; after limit the
  // connection is dropped, which ends them. Returns whether the limit ended them.
  template <class Start, class Cancel>
  bool runWithin(Duration limit, Start start, error_code& result, Cancel cancel) {
    bool finished = false;
    bool timedOut = false;
    net::steady_timer timer(ioc_, limit);
    timer.async_wait([&](error_code ec) {
      // A timer that expired just before cancel() still delivers its handler without an error, so
      // finished is checked as well.
      if (ec || finished) return;
      timedOut = true;
      cancel();
      dropConnection();
    });
    start([&](error_code ec) {
      finished = true;
      result = ec;
      timer.cancel();
    });
    // Returns when neither an operation nor the timer is pending. This works only while work_ is
    // empty, as the guard would keep it running for good.
    ioc_.run();
    // A context that ran out of work is stopped; without restart the next run() would return at
    // once.
    ioc_.restart();
    return timedOut;
  }

  template <class Done>
  void awaitReply(Done done) {
    // Messages without the reply prefix are skipped and the next one is read; the time limit in
    // runWithin bounds the loop.
    ws_.async_read(buffer_, [this, done](error_code ec, std::size_t) {
      if (ec) return done(ec);
      std::string text = beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      if (text.starts_with(kReplyPrefix)) return done(error_code{});
      awaitReply(done);
    });
  }

  // The reader task: QLC+'s messages are not needed, but reading answers its pings, notes that
  // QLC+ is heard and sees the connection end.
  void readForever() {
    ws_.async_read(buffer_, [this](error_code ec, std::size_t) {
      buffer_.consume(buffer_.size());
      if (ec) {
        ended_.store(true);
        return;
      }
      heard_.store(Clock::now().time_since_epoch().count());
      readForever();
    });
  }

  using Changes = std::vector<std::pair<std::size_t, uint8_t>>;
  using Sent = std::promise<std::pair<std::size_t, error_code>>;

  // One frame's messages, written one after another on the reader's thread.
  struct WriteRun : std::enable_shared_from_this<WriteRun> {
    WriteRun(QLCBridge& bridge, const QLCBridge::Changes& changes, QLCBridge::Sent sent, bool ask)
        : Bridge(bridge), Changes(changes), Sent(std::move(sent)), Timer(bridge.ioc_), Ask(ask) {}

    void start() {
      // One 300 ms limit for the whole frame, not for each message.
      Timer.expires_after(kWriteLimit);
      Timer.async_wait([self = shared_from_this()](error_code ec) {
        if (ec || self->Finished) return;
        // A message QLC+ does not take in time leaves the connection unusable.
        self->TimedOut = true;
        self->Bridge.dropConnection();
      });
      step(error_code{});
    }

    void step(error_code ec) {
      if (!ec && Ask) {
        // The question goes first; its answer tells that QLC+ still reads.
        Ask = false;
        Bridge.ws_.async_write(
            net::buffer(std::string_view(kProbe)),
            [self = shared_from_this()](error_code ec, std::size_t) { self->step(ec); });
        return;
      }
      if (!ec && Next < Changes.size()) {
        auto [index, value] = Changes[Next];
        Message = fmt::format("CH|{}|{}", index, value);
        Bridge.ws_.async_write(net::buffer(Message),
                               [self = shared_from_this()](error_code ec, std::size_t) {
                                 if (!ec) ++self->Next;
                                 self->step(ec);
                               });
        return;
      }
      Finished = true;
      Timer.cancel();
      if (ec && TimedOut) ec = net::error::timed_out;
      Sent.set_value({Next, ec});
    }

    QLCBridge& Bridge;
    const QLCBridge::Changes& Changes;
    QLCBridge::Sent Sent;
    net::steady_timer Timer;
    std::string Message;
    std::size_t Next = 0;
    bool Finished = false;
    bool TimedOut = false;
    bool Ask;  // the probe's question goes first
  };

  // Closing the socket makes pending operations complete with an error, which is how the time
  // limits take effect.
  void dropConnection() {
    error_code ignored;
    auto& socket = beast::get_lowest_layer(ws_);
    if (socket.is_open()) {
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }
  }

  net::io_context ioc_;
  // Keeps the reader's thread alive between messages, from opening until closing.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work_;
  websocket::stream<tcp::socket> ws_{ioc_};
  beast::flat_buffer buffer_;
  std::thread runner_;
  std::atomic<bool> ended_{false};       // the close-once signal of the reader task
  std::atomic<Duration::rep> heard_{0};  // when QLC+ was last heard, on the steady clock
  std::array<bool, kFrameSize> used_;
  std::array<uint8_t, kFrameSize> last_{};
  Instant since_{};  // the last full refresh; none yet
};

}  // namespace

std::array<bool, kFrameSize> usedChannels(const std::vector<Fixture>& fixtures) {
  std::array<bool, kFrameSize> used{};
  for (const Fixture& f : fixtures) {
    for (std::size_t k = 0; k < f.Layout.size(); ++k) {
      auto channel = static_cast<std::size_t>(f.Address) + k;
      // Address 510 with a layout of 6 marks 510 to 512 and ignores the rest. Addresses below 1
      // are skipped, so index 0, the start code, is never marked or sent.
      if (f.Address >= 1 && channel < kFrameSize) used[channel] = true;
    }
  }
  return used;
}

Result<SerialPtr> openQLC(const std::string& address, const std::vector<Fixture>& fixtures) {
  auto a = parseAddress(address);
  if (!a) return fail(kConnectError, Error("bad address " + address));
  auto bridge = std::make_shared<QLCBridge>(fixtures);
  // Exceptions, such as a thread that cannot be started, become the same kind of error as a failed
  // connection.
  try {
    if (auto r = bridge->open(*a); !r) return std::unexpected(r.error());
  } catch (const std::exception& e) {
    return fail(kConnectError, Error(e.what()));
  }
  return bridge;
}

}  // namespace vedad
