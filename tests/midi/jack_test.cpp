// MIDI through a real transport: a JACK server with the dummy driver, controllers played by
// JACK clients of the test, the program's MIDI task and record in this process.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "app/midi_watch.hpp"
#include "midi/jack_server.hpp"
#include "support/saving.hpp"
#include "support/temp_dir.hpp"
#include "surface/midi/control.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// A controller: a client "ctl" with an output port the program listens to and an input port
// it lights, as a USB controller shows up.
class Controller {
 public:
  Controller() : out_(RtMidi::UNIX_JACK, "ctl"), in_(RtMidi::UNIX_JACK, "ctl") {
    out_.openVirtualPort("out");
    in_.setCallback(&Controller::received, this);
    in_.openVirtualPort("in");
  }
  void send(std::vector<uint8_t> bytes) { out_.sendMessage(&bytes); }
  std::vector<std::vector<uint8_t>> lights() {
    std::lock_guard lock(mutex_);
    return got_;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    got_.clear();
  }

 private:
  static void received(double, std::vector<unsigned char>* m, void* self) {
    auto* c = static_cast<Controller*>(self);
    std::lock_guard lock(c->mutex_);
    c->got_.push_back(*m);
  }
  RtMidiOut out_;
  RtMidiIn in_;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> got_;
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds most = 10s) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

class MidiJack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ready()) << "jackd did not start";
    app_ = newApp((std::filesystem::path(dir_.path()) / "show.json").string());
    watcher_ = std::jthread(
        [this](std::stop_token stop) { watchMidi(*app_, platform::systemMidi(), {}, stop); });
  }
  void TearDown() override {
    if (watcher_.joinable()) {
      watcher_.request_stop();
      watcher_.join();
    }
  }
  template <class F>
  auto with(F f) {
    auto live = app_->lock();
    return f(*live);
  }
  bool connected(const std::string& id) {
    return with([&](Live& l) {
      for (const auto& p : l.Midi.Ports) {
        if (p.Id == id) return p.Open && !p.Output.empty();
      }
      return false;
    });
  }
  bool listed(const std::string& id) {
    return with([&](Live& l) {
      for (const auto& p : l.Midi.Ports) {
        if (p.Id == id) return true;
      }
      return false;
    });
  }
  void bind(const std::string& target, Controller& c, std::vector<uint8_t> move) {
    const std::size_t before = with([&](Live& l) {
      EXPECT_TRUE(learn(l.Midi, target));
      return l.Midi.Bindings.size();
    });
    c.send(std::move(move));
    ASSERT_TRUE(waitFor([&] { return with([&](Live& l) { return l.Midi.Learning.empty(); }); }))
        << target;
    (void)before;
  }

  test::JackServer server_;
  test::TempDir dir_;
  std::unique_ptr<App> app_;
  std::jthread watcher_;
};

TEST_F(MidiJack, PlaysLightsAndComesBackAfterReplug) {
  EXPECT_EQ(with([](Live& l) { return l.Midi.System; }), "");
  auto ctl = std::make_unique<Controller>();
  ASSERT_TRUE(waitFor([&] { return connected("ctl:out"); }));
  EXPECT_EQ(with([](Live& l) { return l.Midi.System; }), "JACK");

  // A 7-bit stream on the master, ends exact.
  with([](Live& l) { return l.Engine.Master = 0; });
  bind("master", *ctl, {0xB0, 7, 0});
  for (uint8_t v : {20, 64, 127}) ctl->send({0xB0, 7, v});
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return l.Engine.Master == 100; }); }));
  ctl->send({0xB0, 7, 0});
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return l.Engine.Master == 0; }); }));

  // A 14-bit pair on group 1, sent in running status in one message.
  with([](Live& l) { return l.Engine.Looks[0].Level = 0; });
  bind("group:1", *ctl, {0xB0, 1, 0, 33, 0});
  ctl->send({0xB0, 1, 64, 33, 0});
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return l.Engine.Looks[0].Level == 50; }); }));
  ctl->send({0xB0, 1, 127, 33, 127});
  ASSERT_TRUE(
      waitFor([&] { return with([](Live& l) { return l.Engine.Looks[0].Level == 100; }); }));

  // A pad on toggle: note on, note on with velocity 0 as the release, and its light.
  with([](Live& l) { return l.Engine.Black = false; });
  bind("toggle", *ctl, {0x90, 10, 127});
  ctl->send({0x90, 10, 0});
  ctl->send({0x90, 10, 127});
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return l.Engine.Black; }); }));
  const std::vector<uint8_t> lit = {0x90, 10, 127};
  const std::vector<uint8_t> dark = {0x90, 10, 0};
  auto shows = [&](const std::vector<uint8_t>& m) {
    auto got = ctl->lights();
    return !got.empty() && got.back() == m;
  };
  ASSERT_TRUE(waitFor([&] { return shows(lit); }));
  ctl->send({0x80, 10, 0});
  ctl->send({0x90, 10, 100});
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return !l.Engine.Black; }); }));
  ASSERT_TRUE(waitFor([&] { return shows(dark); }));

  // Unplugged and plugged in again: the port is back with its bindings and its lights are
  // sent at connect, with nothing changed meanwhile.
  with([](Live& l) { return l.Engine.Black = true; });
  ASSERT_TRUE(waitFor([&] { return shows(lit); }));
  ctl.reset();
  ASSERT_TRUE(waitFor([&] { return !listed("ctl:out"); }));
  const auto plugged = std::chrono::steady_clock::now();
  ctl = std::make_unique<Controller>();
  ASSERT_TRUE(waitFor([&] { return shows(lit); }));
  const auto back = std::chrono::steady_clock::now() - plugged;
  std::printf(
      "replug: lights back after %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(back).count()));
  ctl->send({0x90, 10, 127});
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return !l.Engine.Black; }); }));

  // The bindings were queued for midi.json.
  test::writeQueued(*app_->lock());
  const auto saved = std::filesystem::path(dir_.path()) / "midi.json";
  EXPECT_TRUE(std::filesystem::exists(saved));
}

TEST_F(MidiJack, TwoControllersOfOneNameStayApart) {
  Controller first;
  Controller second;
  ASSERT_TRUE(waitFor([&] { return connected("ctl:out") && connected("ctl:out #2"); }));
  with([](Live& l) { return l.Engine.Black = false; });
  bind("black", second, {0x90, 1, 127});
  EXPECT_EQ(with([](Live& l) { return l.Midi.Bindings.at(0).Binding.Port; }), "ctl:out #2");
  // The first one's same pad is not bound; the second one's is, and only it lights.
  first.send({0x90, 1, 127});
  second.send({0x90, 2, 127});
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(with([](Live& l) { return l.Engine.Black; }));
  second.send({0x80, 1, 0});
  second.send({0x90, 1, 127});
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return l.Engine.Black; }); }));
  ASSERT_TRUE(waitFor([&] {
    auto got = second.lights();
    return !got.empty() && got.back() == std::vector<uint8_t>{0x90, 1, 127};
  }));
  EXPECT_TRUE(first.lights().empty());
}

// The program's own input port, for other software on this machine.
TEST_F(MidiJack, OwnPortTakesInput) {
  ASSERT_TRUE(waitFor([&] { return listed(platform::kOwnMidiPort); }));
  RtMidiOut sender(RtMidi::UNIX_JACK, "sender");
  unsigned index = sender.getPortCount();
  for (unsigned i = 0; i < sender.getPortCount(); ++i) {
    if (sender.getPortName(i).starts_with(platform::kOwnMidiPort)) index = i;
  }
  ASSERT_LT(index, sender.getPortCount());
  sender.openPort(index);
  with([](Live& l) { return l.Engine.Master = 0; });
  with([](Live& l) { return learn(l.Midi, "master").has_value(); });
  std::vector<uint8_t> m = {0xB5, 3, 0};
  sender.sendMessage(&m);
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return l.Midi.Bindings.size() == 1; }); }));
  m = {0xB5, 3, 127};
  sender.sendMessage(&m);
  ASSERT_TRUE(waitFor([&] { return with([](Live& l) { return l.Engine.Master == 100; }); }));
}

}  // namespace
}  // namespace vedad
