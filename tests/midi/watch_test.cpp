// The MIDI task against a system of the test's making: refused ports, ports switched off,
// lights sent only on change.
#include <gtest/gtest.h>

#include <thread>

#include "app/midi_watch.hpp"
#include "midi/fake_midi.hpp"
#include "surface/midi/control.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

TEST(MidiWatch, RefusedAndSwitchedOffPortsAndLightsOnChange) {
  auto midi = std::make_shared<test::FakeMidi>();
  midi->plug("busy:out");
  midi->refuse("busy:out");
  midi->plug("box:out", "box:in");
  auto app = newApp("");
  auto state = [&](auto f) {
    auto live = app->lock();
    return f(*live);
  };
  std::jthread watcher([&](std::stop_token s) { watchMidi(*app, midi, {100ms, 10ms}, s); });
  ASSERT_TRUE(waitFor([&] { return midi->open("box:out"); }));
  ASSERT_TRUE(waitFor([&] { return state([](Live& l) { return l.Midi.Ports.size() == 2; }); }));
  state([](Live& l) {
    EXPECT_FALSE(l.Midi.Ports[0].Open);
    EXPECT_TRUE(l.Midi.Ports[0].Error.find("다른 프로그램이 사용 중") != std::string::npos);
    EXPECT_EQ(l.Midi.Ports[1].Output, "box:in");
    l.Engine.Black = false;
    return learn(l.Midi, "black").has_value();
  });
  midi->play("box:out", {0x90, 4, 127});
  ASSERT_TRUE(waitFor([&] { return midi->sent("box:in").size() == 1; }));
  EXPECT_EQ(midi->sent("box:in")[0], (std::vector<uint8_t>{0x90, 4, 0}));
  midi->play("box:out", {0x90, 4, 0, 4, 127});
  ASSERT_TRUE(waitFor([&] { return midi->sent("box:in").size() == 2; }));
  EXPECT_EQ(midi->sent("box:in")[1], (std::vector<uint8_t>{0x90, 4, 127}));
  // Nothing changed: nothing more is sent.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(midi->sent("box:in").size(), 2u);

  // Switched off: closed at once and stays closed over the next listings.
  state([](Live& l) { return switchPort(l.Midi, "box:out", false).has_value(); });
  ASSERT_TRUE(waitFor([&] { return !midi->open("box:out"); }));
  std::this_thread::sleep_for(250ms);
  EXPECT_FALSE(midi->open("box:out"));
  state([](Live& l) { return switchPort(l.Midi, "box:out", true).has_value(); });
  ASSERT_TRUE(waitFor([&] { return midi->open("box:out"); }));
}

}  // namespace
}  // namespace vedad
