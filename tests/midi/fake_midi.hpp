/*
 * Keeps the port lists, the receivers and the sent bytes under one mutex, so the test and the
 * program's MIDI thread can use them at the same time. Opening an input stores its receiver under
 * the port's name, play() looks it up there and calls it, and destroying the input's handle erases
 * it. Messages sent through an output go to a log that outlives the handle. Handles refer back to
 * this object, so it must outlive them.
 */
#pragma once
// A MIDI system of the test's making: ports come and go as the test says, what the program
// sends is kept, and the test plays a port by calling its receiver.
#include <map>
#include <mutex>
#include <set>

#include "platform/midi.hpp"

namespace vedad::test {

class FakeMidi : public platform::MidiSystem {
 public:
  std::string name() override { return "fake"; }
  std::vector<std::string> inputs() override {
    std::lock_guard lock(mutex_);
    return inputs_;
  }
  std::vector<std::string> outputs() override {
    std::lock_guard lock(mutex_);
    return outputs_;
  }
  Result<std::unique_ptr<platform::MidiInput>> openInput(const std::string& name,
                                                         platform::MidiReceive receive) override {
    std::lock_guard lock(mutex_);
    // The name is checked against the refused ones only, so a test may open a port it never
    // plugged in. A second open of one name replaces the first receiver.
    if (busy_.contains(name))
      return fail("MIDI 포트를 열 수 없습니다. 다른 프로그램이 사용 중인지 확인하세요");
    receivers_[name] = std::move(receive);
    return std::make_unique<In>(*this, name);
  }
  Result<std::unique_ptr<platform::MidiOutput>> openOutput(const std::string& name) override {
    return std::make_unique<Out>(*this, name);
  }
  Result<std::unique_ptr<platform::MidiInput>> openOwnInput(platform::MidiReceive) override {
    return fail("없음");
  }

  void plug(const std::string& in, const std::string& out = {}) {
    std::lock_guard lock(mutex_);
    inputs_.push_back(in);
    if (!out.empty()) outputs_.push_back(out);
  }
  // Affects later opens only: an input that is already open keeps its receiver.
  void refuse(const std::string& in) {
    std::lock_guard lock(mutex_);
    busy_.insert(in);
  }
  // Plays bytes on an open input; false when the program has not opened it.
  bool play(const std::string& in, std::vector<uint8_t> bytes) {
    // The receiver is copied under the lock and called after it is released. A receiver that lists
    // ports or sends a light comes back into this class, and std::mutex would deadlock if the same
    // thread locked it twice.
    platform::MidiReceive r;
    {
      std::lock_guard lock(mutex_);
      auto it = receivers_.find(in);
      if (it == receivers_.end()) return false;
      r = it->second;
    }
    r(bytes);
    return true;
  }
  bool open(const std::string& in) {
    std::lock_guard lock(mutex_);
    return receivers_.contains(in);
  }
  std::vector<std::vector<uint8_t>> sent(const std::string& out) {
    // A name that nothing was sent to gives an empty list.
    std::lock_guard lock(mutex_);
    return sent_[out];
  }

 private:
  struct In : platform::MidiInput {
    In(FakeMidi& m, std::string n) : midi(m), name(std::move(n)) {}
    ~In() override {
      std::lock_guard lock(midi.mutex_);
      midi.receivers_.erase(name);
    }
    FakeMidi& midi;
    std::string name;
  };
  struct Out : platform::MidiOutput {
    Out(FakeMidi& m, std::string n) : midi(m), name(std::move(n)) {}
    Status send(std::span<const uint8_t> message) override {
      std::lock_guard lock(midi.mutex_);
      // The bytes are copied, so the sender's buffer need not live past the call.
      midi.sent_[name].emplace_back(message.begin(), message.end());
      return {};
    }
    FakeMidi& midi;
    std::string name;
  };

  std::mutex mutex_;
  std::vector<std::string> inputs_;
  std::vector<std::string> outputs_;
  std::set<std::string> busy_;
  std::map<std::string, platform::MidiReceive> receivers_;
  std::map<std::string, std::vector<std::vector<uint8_t>>> sent_;
};

}  // namespace vedad::test
