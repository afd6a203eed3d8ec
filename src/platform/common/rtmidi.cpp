/*
 * Lists and opens MIDI ports through RtMidi. RtSystem keeps one input and one output client just
 * for listing, on the first API that works, and gives each opened port a client of its own,
 * wrapped in an RtInput or RtOutput that closes it when destroyed. Its public methods take the
 * mutex and then rely on choose() to have set the API and both listing clients. Incoming messages
 * bypass that mutex: RtMidi calls RtInput::received, which hands them to the receiver.
 */
#include "platform/common/rtmidi.hpp"

#include <mutex>
#include <optional>
#include <type_traits>

namespace vedad::platform {
namespace {

// RtMidi reports through exceptions and, for warnings, on the standard error; both become
// values here.
void quiet(RtMidiError::Type, const std::string&, void*) {}

// Matches by prefix, since a listed name can carry more text after the program's own. names() uses
// it to keep the program's ports out of the lists.
bool ours(const std::string& name) {
  return name.starts_with(kOwnMidiPort);
}

std::string apiName(RtMidi::Api api) {
  switch (api) {
    case RtMidi::LINUX_ALSA:
      return "ALSA";
    case RtMidi::UNIX_JACK:
      return "JACK";
    case RtMidi::WINDOWS_MM:
      return "WinMM";
    default:
      return RtMidi::getApiName(api);
  }
}

// RtMidi holds a plain pointer to this object from start() on, so it must stay at one address
// until destroyed.
class RtInput : public MidiInput {
 public:
  RtInput(std::unique_ptr<RtMidiIn> in, MidiReceive receive)
      : in_(std::move(in)), receive_(std::move(receive)) {}
  ~RtInput() override {
    try {
      // The callback goes first, so that no message reaches this object while it is torn down. An
      // exception leaving a destructor would end the program, hence the catch.
      in_->cancelCallback();
      in_->closePort();
    } catch (const RtMidiError&) {
    }
  }
  void start() {
    in_->setCallback(&RtInput::received, this);
    // System exclusive is let through so the reader can skip it whole; clock and sensing
    // are dropped here.
    in_->ignoreTypes(false, true, true);
  }

 private:
  static void received(double, std::vector<unsigned char>* message, void* self) {
    if (message == nullptr || message->empty()) return;
    // The span covers RtMidi's own buffer and holds only during this call; a receiver must copy
    // what it wants to keep.
    static_cast<RtInput*>(self)->receive_(std::span<const uint8_t>(*message));
  }
  std::unique_ptr<RtMidiIn> in_;
  MidiReceive receive_;
};

class RtOutput : public MidiOutput {
 public:
  explicit RtOutput(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
  ~RtOutput() override {
    try {
      out_->closePort();
    } catch (const RtMidiError&) {
    }
  }
  Status send(std::span<const uint8_t> message) override {
    try {
      out_->sendMessage(message.data(), message.size());
    } catch (const RtMidiError& e) {
      return fail("MIDI 전송 실패 · " + e.getMessage());
    }
    return {};
  }

 private:
  std::unique_ptr<RtMidiOut> out_;
};

// Positions in the result are not RtMidi's port numbers, because skipped ports leave no gap.
// Opening therefore looks the name up again with indexOf().
template <class Port>
std::vector<std::string> names(Port& port) {
  std::vector<std::string> out;
  const unsigned count = port.getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    std::string name = port.getPortName(i);
    if (!name.empty() && !ours(name)) out.push_back(std::move(name));
  }
  return out;
}

// The first exact match wins. The number holds only while the system's port list stays the same,
// so it is looked up right before opening.
template <class Port>
std::optional<unsigned> indexOf(Port& port, const std::string& name) {
  const unsigned count = port.getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (port.getPortName(i) == name) return i;
  }
  return std::nullopt;
}

// Between calls in_ and out_ are either both set or both null, and api_ counts only when they are
// set.
class RtSystem : public MidiSystem {
 public:
  RtSystem(MidiApis apis, bool ownPort) : apis_(std::move(apis)), own_(ownPort) {}

  std::string name() override {
    std::lock_guard lock(mutex_);
    return choose() ? apiName(api_) : std::string();
  }

  std::vector<std::string> inputs() override {
    std::lock_guard lock(mutex_);
    if (!choose()) return {};
    try {
      return names(*in_);
    } catch (const RtMidiError&) {
      return {};
    }
  }

  std::vector<std::string> outputs() override {
    std::lock_guard lock(mutex_);
    if (!choose()) return {};
    try {
      return names(*out_);
    } catch (const RtMidiError&) {
      return {};
    }
  }

  Result<std::unique_ptr<MidiInput>> openInput(const std::string& name,
                                               MidiReceive receive) override {
    std::lock_guard lock(mutex_);
    auto in = openListed<RtMidiIn>(name);
    if (!in) return std::unexpected(in.error());
    auto port = std::make_unique<RtInput>(std::move(*in), std::move(receive));
    // Messages may arrive from here on, even before openInput() has returned.
    port->start();
    return port;
  }

  Result<std::unique_ptr<MidiOutput>> openOutput(const std::string& name) override {
    std::lock_guard lock(mutex_);
    auto out = openListed<RtMidiOut>(name);
    if (!out) return std::unexpected(out.error());
    return std::make_unique<RtOutput>(std::move(*out));
  }

  Result<std::unique_ptr<MidiInput>> openOwnInput(MidiReceive receive) override {
    std::lock_guard lock(mutex_);
    // Checked before choose(), so a system without such ports gets this message even when it has
    // no MIDI at all.
    if (!own_) return fail("이 시스템에는 프로그램의 MIDI 입력 포트가 없습니다");
    if (!choose()) return fail("MIDI 시스템 없음");
    try {
      auto in = std::make_unique<RtMidiIn>(api_, kOwnMidiPort);
      in->setErrorCallback(&quiet);
      in->openVirtualPort(kOwnMidiPort);
      auto port = std::make_unique<RtInput>(std::move(in), std::move(receive));
      port->start();
      return port;
    } catch (const RtMidiError& e) {
      return fail("MIDI 입력 포트를 만들 수 없습니다 · " + e.getMessage());
    }
  }

 private:
  // Opens the port listed under name on a client of its own.
  template <class Port>
  Result<std::unique_ptr<Port>> openListed(const std::string& name) {
    if (!choose()) return fail("MIDI 시스템 없음");
    try {
      // The listing client must be of the same direction as the port, as inputs and outputs are
      // numbered apart. The constexpr branch is needed because the two members differ in type.
      Port& lister = [this]() -> Port& {
        if constexpr (std::is_same_v<Port, RtMidiIn>) {
          return *in_;
        } else {
          return *out_;
        }
      }();
      auto index = indexOf(lister, name);
      if (!index) return fail("MIDI 포트 없음");
      auto port = std::make_unique<Port>(api_, kOwnMidiPort);
      port->setErrorCallback(&quiet);
      port->openPort(*index, std::is_same_v<Port, RtMidiIn> ? "in" : "out");
      // With an error callback set, RtMidi reports a failed openPort to it instead of throwing, so
      // the failure shows only here.
      if (!port->isPortOpen()) return busy();
      return port;
    } catch (const RtMidiError& e) {
      return busy(e.getMessage());
    }
  }

  // WinMM lets one program at a time open a port: the likely cause gets named.
  static std::unexpected<Error> busy(const std::string& cause = {}) {
    std::string text = "MIDI 포트를 열 수 없습니다. 다른 프로그램이 사용 중인지 확인하세요";
    if (!cause.empty()) text += " · " + cause;
    return std::unexpected(Error(text));
  }

  // Call with mutex_ held. The order of apis_ is the order of preference, and the first success is
  // kept for good. A failure is not remembered: the next call tries the whole list again.
  bool choose() {
    if (in_ && out_) return true;
    for (RtMidi::Api api : apis_()) {
      try {
        auto in = std::make_unique<RtMidiIn>(api, kOwnMidiPort);
        in->setErrorCallback(&quiet);
        auto out = std::make_unique<RtMidiOut>(api, kOwnMidiPort);
        out->setErrorCallback(&quiet);
        // Members change only once both clients exist. If the output client throws, the new input
        // client is dropped and the next API is tried.
        api_ = api;
        in_ = std::move(in);
        out_ = std::move(out);
        return true;
      } catch (const RtMidiError&) {
      }
    }
    return false;
  }

  std::mutex mutex_;
  const MidiApis apis_;
  const bool own_;
  RtMidi::Api api_ = RtMidi::UNSPECIFIED;
  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
};

}  // namespace

// Touches no MIDI API yet; the first call that needs one does.
std::shared_ptr<MidiSystem> rtMidiSystem(MidiApis apis, bool ownPort) {
  return std::make_shared<RtSystem>(std::move(apis), ownPort);
}

}  // namespace vedad::platform
