// The OLA output against a real olad on loopback.
#include <gtest/gtest.h>

#include <thread>

#include "app/frame_clock.hpp"
#include "app/output_control.hpp"
#include "dmx/ola.hpp"
#include "dmx/output_rig.hpp"
#include "dmx/real_ola.hpp"
#include "engine/commands.hpp"
#include "engine/lamps.hpp"
#include "support/outputs.hpp"
#include "support/timing.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::OlaPeek;
using testing::RealOlad;

// Tries each word's face against the live one and returns the first that matches. "?" stands for a
// state outside the list, so a failed check still prints something.
std::string status(const Live& live) {
  for (std::string w : {"live", "unpatched", "ola", "retry"}) {
    if (outputKey(live) == outputStatusFace(w)) return w;
  }
  return "?";
}

// Drops the frame's first byte, the DMX start code, so that the other 512 values compare directly
// with what the daemon reports for a universe.
std::vector<uint8_t> channels(const Frame& f) {
  return {f.begin() + 1, f.end()};
}

// Gives each test its own daemon and application record. Show time moves only in tickLit, not with
// the real clock.
class OlaReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::privateNetwork())
      GTEST_SKIP() << "olad runs only where loopback is the only network (scripts/isolated)";
    ASSERT_TRUE(olad.start()) << olad.log();
    Ports ports;
    // The record is made after the daemon has started, because the OLA opener needs the daemon's
    // port number.
    ports.Ola = olaDevices(olad.port());
    app = newApp("", std::move(ports));
  }

  // One tick with the blackout released, so the frame carries the show's light.
  Frame tickLit(Live& live) {
    // "toggle" flips the blackout, so it is sent only while the rig is dark; sent on every tick it
    // would darken every second frame.
    if (live.Engine.Black) {
      EXPECT_TRUE(command(live.Engine, "toggle", now));
    }
    // The time is stepped by exactly one period, however slowly the test runs. The frame returned
    // below is computed for the same instant as the tick, so it can be compared with what the tick
    // sent.
    now += kFramePeriod;
    Instant lastSave = now;
    tickOnce(live, now, lastSave);
    return frame(live.Engine, now).Frame;
  }

  // Declared before app, so app is destroyed first and the daemon object outlives the record that
  // connects to it.
  RealOlad olad;
  std::unique_ptr<App> app;
  Instant now = Clock::now();
};

TEST_F(OlaReal, TheUniverseCarriesExactlyTheProgramsFramesAndStoppingSendsZeros) {
  auto live = app->lock();
  ASSERT_TRUE(test::startNow(*live, "", "ola", 1));
  EXPECT_EQ(live->Output.Port, "OLA 1");
  EXPECT_EQ(live->Output.Warning, "");
  EXPECT_EQ(status(*live), "live");
  Frame sent{};
  // A start leaves the rig dark, so the first tick lifts the blackout. Only the last frame is
  // kept, since the universe holds the newest one.
  for (int k = 0; k < 5; ++k) sent = tickLit(*live);
  ASSERT_NE(channels(sent), std::vector<uint8_t>(512, 0)) << "the show lights something";
  // The frames go unanswered on the program's own connection, so the daemon may read this
  // second client's question first: ask again until the last frame is there.
  auto carries = [&](const std::vector<uint8_t>& want) {
    return eventually([&] { return OlaPeek(olad.port()).fetch(1) == want; });
  };
  EXPECT_TRUE(carries(channels(sent)));
  stopOutput(*live);
  EXPECT_EQ(live->Output.Fault, "");
  // The universe carried light just before, so zeros here can only come from the stop.
  EXPECT_TRUE(carries(std::vector<uint8_t>(512, 0)));
}

// Both cases use the same daemon, so their order matters: SIGSTOP leaves the process alive but
// mute, and SIGKILL then ends it even while it is stopped.
TEST_F(OlaReal, NoAnsweringDaemonFailsWithinTwoSecondsAndLeavesNothingOpen) {
  struct Case {
    const char* what;
    int signal;
  } cases[] = {{"frozen", SIGSTOP}, {"gone", SIGKILL}};
  for (const auto& c : cases) {
    if (c.signal == SIGKILL) {
      olad.kill();
    } else {
      olad.signal(c.signal);
    }
    auto live = app->lock();
    const Instant t0 = Clock::now();
    auto r = test::startNow(*live, "", "ola", 1);
    const Duration took = Clock::now() - t0;
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error().text().starts_with("olad 응답 없음 · OLA 데몬(olad)을 실행하세요"))
        << r.error().text();
    EXPECT_LT(took, 2s + testing::kLateBy) << c.what;
    EXPECT_EQ(live->Output.Port, "") << c.what;
    EXPECT_FALSE(live->Output.Out.Port) << c.what;
    EXPECT_EQ(live->Output.Fault, r.error().text());
    EXPECT_FALSE(live->Output.Rejoin) << "an operator's failed start is not retried";
  }
}

TEST_F(OlaReal, ALostDaemonDarkensShowsTheFaultAndTheOutputRejoins) {
  {
    // This lock must be gone before the watcher starts below, because the watcher changes the same
    // record from its own thread.
    auto live = app->lock();
    ASSERT_TRUE(test::startNow(*live, "", "ola", 1));
    tickLit(*live);
    olad.kill();
    // The first frame after the loss fails.
    tickLit(*live);
    EXPECT_EQ(live->Output.Port, "");
    EXPECT_EQ(live->Output.Fault, "olad 연결 끊김");
    EXPECT_TRUE(live->Engine.Black);
    EXPECT_TRUE(live->Output.Rejoin);
    EXPECT_EQ(status(*live), "retry");
  }
  std::jthread watcher([&](std::stop_token stop) { watchOla(*app, stop, 100ms); });
  // Long enough for about three rounds of the watcher at 100 ms, so it has had its chance to try
  // and fail.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(app->lock()->Output.Port, "") << "nothing to rejoin while olad is down";
  ASSERT_TRUE(olad.start()) << olad.log();
  EXPECT_TRUE(eventually([&] { return app->lock()->Output.Port == "OLA 1"; }));
  // The watcher is joined before the test takes the lock for good. Joining with the lock held
  // could hang, with the watcher waiting for that lock.
  watcher.request_stop();
  watcher.join();
  auto live = app->lock();
  EXPECT_EQ(live->Output.Fault, "");
  EXPECT_TRUE(live->Engine.Black) << "it comes back dark";
  const Frame sent = tickLit(*live);
  EXPECT_EQ(OlaPeek(olad.port()).fetch(1), channels(sent));
}

// A daemon that stops taking frames mid-show (frozen) is noticed, not streamed into for
// minutes: the frame clock takes the fault path, and the OLA watcher waits for it to answer.
TEST_F(OlaReal, ADaemonFrozenMidShowTakesTheFaultPath) {
  ASSERT_TRUE(test::startNow(*app->lock(), "", "ola", 1));
  for (int k = 0; k < 10; ++k) {
    // The lock is a temporary that ends with the statement, so it is free during the sleep.
    tickLit(*app->lock());
    std::this_thread::sleep_for(kFramePeriod);
  }
  olad.signal(SIGSTOP);
  int frames = 0;
  // The cap of 250 frames turns an unnoticed freeze into a failed check instead of an endless
  // loop.
  for (; frames < 250 && !app->lock()->Output.Port.empty(); ++frames) {
    tickLit(*app->lock());
    std::this_thread::sleep_for(kFramePeriod);
  }
  // The daemon wakes only after the loop, so the fault arose while it was frozen. No watcher runs
  // in this test, so the output stays down and Rejoin is still set below.
  olad.signal(SIGCONT);
  auto live = app->lock();
  EXPECT_EQ(live->Output.Port, "") << "still streaming after " << frames << " frames";
  EXPECT_TRUE(live->Output.Fault.starts_with("olad 응답 없음")) << live->Output.Fault;
  EXPECT_TRUE(live->Engine.Black);
  EXPECT_TRUE(live->Output.Rejoin);
}

TEST_F(OlaReal, AnUnpatchedUniverseWarnsWhileTheOutputRuns) {
  {
    auto live = app->lock();
    ASSERT_TRUE(test::startNow(*live, "", "ola", 2));
    EXPECT_EQ(live->Output.Port, "OLA 2");
    EXPECT_EQ(live->Output.Warning,
              "OLA 유니버스 2에 출력 포트 없음 · 신호가 조명에 닿지 않습니다. olad에서 포트를 "
              "패치하세요");
    EXPECT_EQ(status(*live), "unpatched");
    tickLit(*live);
    EXPECT_EQ(live->Output.Port, "OLA 2") << "the output keeps running";
  }
  // Declared in the test body, so its destructor stops and joins the thread before the fixture's
  // record goes away.
  std::jthread watcher([&](std::stop_token stop) { watchOla(*app, stop, 100ms); });
  ASSERT_TRUE(OlaPeek(olad.port()).patch(2));
  EXPECT_TRUE(eventually([&] { return app->lock()->Output.Warning.empty(); }));
  EXPECT_EQ(status(*app->lock()), "live");
  // Taking the port away again must bring the warning back, which shows that the watcher keeps
  // asking after a good answer.
  ASSERT_TRUE(OlaPeek(olad.port()).patch(2, false));
  EXPECT_TRUE(eventually([&] { return !app->lock()->Output.Warning.empty(); }));
}

}  // namespace
}  // namespace vedad
