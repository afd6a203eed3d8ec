#include "dmx/ola.hpp"

#include "dmx/serial.hpp"

#if VEDAD_OLA
#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/Logging.h>
#include <ola/client/OlaClient.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPConnector.h>
#include <ola/network/TCPSocket.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#endif

namespace vedad {
namespace {

constexpr const char* kNoDaemon = "olad 응답 없음 · OLA 데몬(olad)을 실행하세요";
constexpr const char* kEnded = "olad 연결 끊김";

}  // namespace

OlaDevices olaDevices(uint16_t rpcPort) {
  // The port is captured by value, because the returned functions outlive this call's argument.
  return {[rpcPort](int universe) { return openOla(rpcPort, universe); },
          [rpcPort](int universe) { return olaPatched(rpcPort, universe); }};
}

#if VEDAD_OLA

namespace {

constexpr unsigned kAnswerMs = 2000;

void quietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_NULL); });
}

// One question to olad on a connection of its own: connecting and the answer share one 2 s
// limit, and the connect does not block, so a stuck daemon cannot hold the caller longer.
class Query {
 public:
  explicit Query(uint16_t rpcPort) : port_(rpcPort) {}
  // The client works on a raw pointer to the socket, and the loop holds that pointer as well. So
  // the client stops first and the descriptor leaves the loop while the socket still exists. The
  // member order keeps to this: client_ is destroyed before socket_, and socket_ before ss_.
  ~Query() {
    if (client_) client_->Stop();
    if (socket_) ss_.RemoveReadDescriptor(socket_.get());
  }

  // Blocks in the select loop until expire, a failed connected or info terminates it. The result
  // fields are never reset, so a Query serves one question.
  Result<bool> patched(int universe) {
    universe_ = static_cast<unsigned>(universe);
    // Registered ahead of the connect, so that one timer covers both the connection and the
    // answer.
    ss_.RegisterSingleTimeout(kAnswerMs, ola::NewSingleCallback(this, &Query::expire));
    ola::network::TCPConnector connector(&ss_);
    // TimeInterval takes whole seconds here: 2000 / 1000 gives 2, but a limit of 1500 ms would be
    // cut to 1 s.
    connector.Connect(ola::network::IPV4SocketAddress(ola::network::IPV4Address::Loopback(), port_),
                      ola::TimeInterval(kAnswerMs / 1000, 0),
                      ola::NewSingleCallback(this, &Query::connected));
    ss_.Run();
    if (!error_.empty()) return fail(kNoDaemon, Error(error_));
    if (!answered_) return fail(kNoDaemon, Error("no answer within 2 s"));
    return patched_;
  }

 private:
  void expire() { ss_.Terminate(); }

  void connected(int fd, int error) {
    if (fd < 0 || error != 0) {
      error_ = error != 0 ? std::string(strerror(error)) : "connect failed";
      ss_.Terminate();
      return;
    }
    socket_ = std::make_unique<ola::network::TCPSocket>(fd);
    client_ = std::make_unique<ola::client::OlaClient>(socket_.get());
    if (!client_->Setup()) {
      error_ = "client setup failed";
      ss_.Terminate();
      return;
    }
    ss_.AddReadDescriptor(socket_.get());
    client_->FetchUniverseInfo(universe_, ola::NewSingleCallback(this, &Query::info));
  }

  void info(const ola::client::Result& result, const ola::client::OlaUniverse& u) {
    answered_ = true;
    // An unknown universe is an answer too: nothing is patched to it.
    patched_ = result.Success() && u.OutputPortCount() > 0;
    ss_.Terminate();
  }

  uint16_t port_;
  unsigned universe_ = 1;
  ola::io::SelectServer ss_;
  std::unique_ptr<ola::network::TCPSocket> socket_;
  std::unique_ptr<ola::client::OlaClient> client_;
  std::string error_;
  // Kept apart from patched_, so that a timeout is reported as an error and not as an unpatched
  // universe.
  bool answered_ = false;
  bool patched_ = false;
};

// The frames go out unanswered on a connection of the program's own. A daemon that stops
// reading (frozen) would let them pile up in the socket buffers for minutes, so olad is also
// asked a question every kAskEvery on the same connection: one left unanswered for kStalled
// ends the stream, and the frame clock takes the fault path.
constexpr auto kAskEvery = std::chrono::milliseconds(200);
constexpr auto kStalled = std::chrono::milliseconds(700);

class OlaStream final : public Serial {
 public:
  OlaStream(uint16_t rpcPort, int universe)
      : port_(rpcPort), universe_(static_cast<unsigned>(universe)) {}
  ~OlaStream() override { (void)close(); }

  bool setup() {
    socket_.reset(ola::network::TCPSocket::Connect(
        ola::network::IPV4SocketAddress(ola::network::IPV4Address::Loopback(), port_)));
    if (!socket_) return false;
    // A full send buffer then fails the frame instead of blocking the frame clock.
    ola::io::ConnectedDescriptor::SetNonBlocking(socket_->ReadDescriptor());
    client_ = std::make_unique<ola::client::OlaClient>(socket_.get());
    if (!client_->Setup()) return false;
    client_->SetCloseHandler(ola::NewSingleCallback(this, &OlaStream::lost));
    ss_.AddReadDescriptor(socket_.get());
    open_ = true;
    return true;
  }

  Status sendBreak() override { return {}; }

  // The frame's start code stays here; olad carries the 512 channels.
  Result<std::size_t> write(std::span<const uint8_t> frame) override {
    // Reads what olad answered so far, without waiting.
    if (open_) ss_.RunOnce(ola::TimeInterval(0, 0));
    if (!open_) return fail(kEnded);
    const auto now = std::chrono::steady_clock::now();
    if (asked_ && now - *asked_ > kStalled) {
      (void)close();
      return fail(kNoDaemon, Error("no answer within 0.7 s"));
    }
    if (!asked_ && now - answered_ > kAskEvery) {
      asked_ = now;
      client_->FetchUniverseInfo(universe_, ola::NewSingleCallback(this, &OlaStream::answered));
    }
    std::span<const uint8_t> channels = frame.empty() ? frame : frame.subspan(1);
    buffer_.Set(channels.data(), static_cast<unsigned>(channels.size()));
    client_->SendDMX(universe_, buffer_, ola::client::SendDMXArgs());
    if (!open_) return fail(kEnded);
    return frame.size();
  }

  Status close() override {
    if (client_) {
      if (open_) client_->Stop();
      ss_.RemoveReadDescriptor(socket_.get());
      client_.reset();
    }
    socket_.reset();
    open_ = false;
    return {};
  }

 private:
  void lost() { open_ = false; }
  void answered(const ola::client::Result&, const ola::client::OlaUniverse&) {
    asked_.reset();
    answered_ = std::chrono::steady_clock::now();
  }

  uint16_t port_;
  unsigned universe_;
  ola::io::SelectServer ss_;
  std::unique_ptr<ola::network::TCPSocket> socket_;
  std::unique_ptr<ola::client::OlaClient> client_;
  ola::DmxBuffer buffer_;
  std::chrono::steady_clock::time_point answered_ = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> asked_;
  bool open_ = false;
};

}  // namespace

bool olaBuilt() {
  return true;
}

Result<bool> olaPatched(uint16_t rpcPort, int universe) {
  quietLibrary();
  Query q(rpcPort);
  return q.patched(universe);
}

Result<OlaOpened> openOla(uint16_t rpcPort, int universe) {
  auto patched = olaPatched(rpcPort, universe);
  // Only a failed query ends the opening. An unpatched universe still gets a stream, with Patched
  // false for the caller to act on.
  if (!patched) return std::unexpected(patched.error());
  auto stream = std::make_shared<OlaStream>(rpcPort, universe);
  if (!stream->setup()) return fail(kNoDaemon, Error("stream setup failed"));
  return OlaOpened{stream, *patched};
}

#else

constexpr const char* kNotBuilt = "이 빌드에서는 OLA를 사용할 수 없습니다";

bool olaBuilt() {
  return false;
}

Result<bool> olaPatched(uint16_t, int) {
  return fail(kNotBuilt);
}

Result<OlaOpened> openOla(uint16_t, int) {
  return fail(kNotBuilt);
}

#endif

}  // namespace vedad
