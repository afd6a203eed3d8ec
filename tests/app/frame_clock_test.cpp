/*
 * Runs the frame clock by hand: the tests pass chosen instants to tickOnce and look at the calls a
 * fake port recorded, so nothing depends on real waiting. Ticker decides which instants are due;
 * tickOnce sends the frame for one instant and returns the show's text when a save is due. The
 * caller keeps lastSave between ticks, and tickOnce moves it on. Running supplies an app whose
 * output is already started.
 */
#include "app/frame_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/output_control.hpp"
#include "dmx/output_rig.hpp"
#include "engine/lamps.hpp"
#include "support/outputs.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using testing::DataDir;
using testing::Devices;

// A clock that moves only when told to, or when the ticker sleeps.
class FakeClock : public TickClock {
 public:
  Instant t = Instant{} + std::chrono::hours(1000);
  Instant now() override { return t; }
  // A deadline already past leaves the time alone; the clock never goes back.
  void sleepUntil(Instant until) override { t = std::max(t, until); }
};

// The ticker returns the instant a tick was due, not when it was handed out: the tick for 160
// comes at 220 but still reads 160. After the 39 ms of work from 240 the time is 279, just before
// the next deadline, so nothing is late there.
TEST(Ticker, AbsoluteDeadlinesOnePendingTickAndTheRestDropped) {
  FakeClock clock;
  const Instant t0 = clock.t;
  Ticker ticker(40ms, clock);
  // How long the work after each tick takes.
  const std::vector<Duration> work = {0ms, 7ms, 100ms, 0ms, 39ms, 45ms, 0ms, 0ms};
  std::vector<Duration> ticks;
  for (Duration w : work) {
    auto t = ticker.next();
    ASSERT_TRUE(t);
    ticks.push_back(*t - t0);
    clock.t += w;
  }
  // 160 was pending while the 100 ms tick ran (to 220) and 200 was dropped; the 45 ms tick
  // ends after 320, which is then due at once.
  EXPECT_EQ(ticks, (std::vector<Duration>{40ms, 80ms, 120ms, 160ms, 240ms, 280ms, 320ms, 360ms}));
}

// dir and dev are declared before app and so outlive it: the app is destroyed while its folder and
// fake port still exist.
struct Running {
  DataDir dir;
  Devices dev;
  std::unique_ptr<App> app;
  Instant t0 = Clock::now();

  explicit Running(std::string mode = "open") {
    dev.ports = {"COM5"};
    app = newApp(dir.show(), dev.make());
    auto live = app->lock();
    EXPECT_TRUE(test::startNow(*live, "COM5", mode));
    // Drops the calls made by starting, so the tests count from the first tick.
    dev.port->calls.clear();
  }
};

TEST(FrameClock, EachTickSendsTheFrameOfItsTime) {
  Running r;
  auto live = r.app->lock();
  live->Engine.Black = false;
  Instant lastSave = r.t0;
  for (int i = 1; i <= 3; ++i) {
    const Instant t = r.t0 + i * 40ms;
    tickOnce(*live, t, lastSave);
    // Computed for the same instant as the tick, since a frame depends on its time.
    const Frame want = frame(live->Engine, t).Frame;
    ASSERT_EQ(r.dev.port->writes().size(), static_cast<std::size_t>(i));
    EXPECT_EQ(r.dev.port->writes().back(), std::vector<uint8_t>(want.begin(), want.end()));
  }
  EXPECT_EQ(r.dev.port->kinds(),
            (std::vector<std::string>{"break", "write", "break", "write", "break", "write"}));

  stopOutput(*live);
  // Stopping uses the port as well; those calls must not count as a frame from the next tick.
  r.dev.port->calls.clear();
  tickOnce(*live, r.t0 + 200ms, lastSave);
  EXPECT_TRUE(r.dev.port->calls.empty()) << "no output, no frame";
}

TEST(FrameClock, FixedValuesGoOutInBlackoutAndStoppingSendsZeros) {
  Running r;
  auto live = r.app->lock();
  live->Engine.Fixtures[0].Layout = "DRGBW--A";
  // Offsets 5 and 6 are the two '-' places in the layout, counted from 0. They land one further
  // on, at bytes 6 and 7, because byte 0 of the frame is the start code and this fixture begins at
  // channel 1.
  live->Engine.Fixtures[0].Fixed = std::vector<FixedValue>{{5, 255}, {6, 128}};
  live->Engine.Black = true;
  Instant lastSave = r.t0;
  tickOnce(*live, r.t0 + 40ms, lastSave);
  ASSERT_EQ(r.dev.port->writes().size(), 1u);
  std::vector<uint8_t> want(kFrameSize);
  want[6] = 255;
  want[7] = 128;
  EXPECT_EQ(r.dev.port->writes().back(), want) << "the blackout keeps the fixed values";

  stopOutput(*live);
  ASSERT_EQ(r.dev.port->writes().size(), 2u);
  EXPECT_EQ(r.dev.port->writes().back(), std::vector<uint8_t>(kFrameSize)) << "stop: all zeros";
}

TEST(FrameClock, AFailedSendLeavesTheRigDarkAndStopped) {
  Running r;
  auto live = r.app->lock();
  // Everything the failure has to reset is first set to another value, so the checks below cannot
  // pass on defaults.
  live->Engine.Black = false;
  live->Engine.Tempo.Running = true;
  live->Engine.Tempo.Taps = 2;
  live->Engine.GroupTempos[5].Running = true;
  live->Engine.Held[3] = true;
  r.dev.port->writeError = "Input/output error";
  // Closing fails too, which gives the stop an error of its own to compete with the send's.
  r.dev.port->closeError = "Bad file descriptor";
  Instant lastSave = r.t0;
  tickOnce(*live, r.t0 + 40ms, lastSave);
  EXPECT_EQ(live->Output.Port, "");
  EXPECT_EQ(live->Output.Mode, "");
  EXPECT_FALSE(live->Output.Out.Port);
  EXPECT_EQ(live->Output.Fault, "Input/output error") << "the send error replaces the stop's";
  EXPECT_TRUE(live->Engine.Black);
  EXPECT_FALSE(live->Engine.Held[3]);
  EXPECT_FALSE(live->Engine.Tempo.Running);
  EXPECT_EQ(live->Engine.Tempo.Taps, 0);
  EXPECT_EQ(live->Engine.Tempo.BPM, 120) << "the tempo itself stays";
  EXPECT_FALSE(live->Engine.GroupTempos[5].Running);
  EXPECT_FALSE(live->Engine.Startup[0]);
  EXPECT_EQ(r.dev.port->kinds().back(), "close");
  EXPECT_EQ(outputKey(*live).Action, "connect");  // "retry"
}

TEST(FrameClock, AFrameStuckInTheDriverFailsBeforeTheBreak) {
  Running r;
  auto live = r.app->lock();
  r.dev.port->stuck = true;
  const auto before = r.dev.port->calls.size();
  Instant lastSave = r.t0;
  tickOnce(*live, r.t0 + 40ms, lastSave);
  EXPECT_EQ(live->Output.Port, "");
  EXPECT_EQ(live->Output.Fault, "short write");
  EXPECT_TRUE(live->Engine.Black);
  const auto kinds = r.dev.port->kinds();
  // Only calls made since the tick began are looked at.
  EXPECT_EQ(std::count(kinds.begin() + before, kinds.end(), "break"), 0);
}

// Saves need more than 500 ms since lastSave. After the one at 520, the tick at 1000 is 480 ms on
// and gives nothing; 1040 is 520 ms on and gives the text.
TEST(FrameClock, TakesAChangedShowForSavingAtMostEveryHalfSecond) {
  DataDir dir;
  auto app = newApp(dir.show());
  auto live = app->lock();
  const Instant t0 = Clock::now();
  Instant lastSave = t0;
  live->Engine.Master = 33;
  live->Engine.changed();
  EXPECT_FALSE(tickOnce(*live, t0 + 480ms, lastSave));
  EXPECT_FALSE(tickOnce(*live, t0 + 500ms, lastSave)) << "exactly 500 ms is not more than 500 ms";
  auto text = tickOnce(*live, t0 + 520ms, lastSave);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"Master\": 33"), std::string::npos);
  EXPECT_FALSE(live->Engine.Dirty);
  EXPECT_EQ(lastSave, t0 + 520ms);
  EXPECT_FALSE(std::filesystem::exists(dir.show())) << "the saver writes it, not the tick";

  live->Engine.changed();
  EXPECT_FALSE(tickOnce(*live, t0 + 560ms, lastSave));
  EXPECT_FALSE(tickOnce(*live, t0 + 1000ms, lastSave));
  EXPECT_TRUE(tickOnce(*live, t0 + 1040ms, lastSave));

  // A save point passes whether or not there was anything to write.
  EXPECT_FALSE(tickOnce(*live, t0 + 1560ms, lastSave));
  // Nothing had changed, so no text came back, but 1560 - 1040 = 520 ms had passed and the wait
  // starts afresh.
  EXPECT_EQ(lastSave, t0 + 1560ms);
}

TEST(FrameClock, SuspendedSavingWritesNothing) {
  DataDir dir;
  dir.put("show.json", "{");
  auto app = newApp(dir.show());
  auto live = app->lock();
  live->Engine.changed();
  Instant lastSave = Clock::now();
  for (int i = 1; i <= 30; ++i) tickOnce(*live, lastSave + 40ms, lastSave);
  EXPECT_EQ(dir.get("show.json"), "{");
  EXPECT_FALSE(dir.get("show.json.tmp"));
}

}  // namespace
}  // namespace vedad
