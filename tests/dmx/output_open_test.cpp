// Outputs open without the application lock: a peer that accepts and never answers keeps the
// lock free for the frame clock and the polls, and a start overtaken while it opened closes
// what it opened.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "app/output_control.hpp"
#include "dmx/ola.hpp"
#include "dmx/output_rig.hpp"
#include "dmx/silent_peer.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// The start runs on its own thread while this one asks for the lock every 10 ms and keeps the
// longest wait. A start that held the lock while opening would make that wait about as long as the
// start itself.
TEST(OutputOpen, APeerThatNeverAnswersHoldsTheStartNotTheLock) {
  testing::SilentPeer peer;
  struct Case {
    const char* mode;
    std::function<void(Ports&)> setUp;
  } cases[] = {
      {"ola", [&](Ports& p) { p.Ola = olaDevices(peer.port()); }},
      {"qlc",
       [&](Ports& p) { p.Qlc = "ws://127.0.0.1:" + std::to_string(peer.port()) + "/qlcplusWS"; }},
      // A serial open that hangs as a driver may.
      {"open",
       [](Ports& p) {
         // The scan has to list COM5, since a serial start is refused for a port the scan doesn't
         // find.
         p.Scan = [] { return std::vector<std::string>{"COM5"}; };
         p.Open = [](const std::string&, const std::string&) -> Result<SerialPtr> {
           // Longer than the one second that the test demands of every start below.
           std::this_thread::sleep_for(1500ms);
           return fail("timed out");
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    if (std::string(c.mode) == "ola" && !olaBuilt()) continue;
    Ports ports;
    c.setUp(ports);
    auto app = newApp("", std::move(ports));
    const Instant began = Clock::now();
    // launch::async forces a real thread; a deferred call would never become ready and the loop
    // below would not end.
    auto start = std::async(std::launch::async, [&] { return startOutput(*app, "COM5", c.mode); });
    Duration longest{};
    while (start.wait_for(10ms) != std::future_status::ready) {
      const Instant asked = Clock::now();
      (void)app->lock();
      longest = std::max(longest, Clock::now() - asked);
    }
    const Duration took = Clock::now() - began;
    const Status started = start.get();
    EXPECT_FALSE(started);
    EXPECT_GE(took, 1s) << "the start waited on its peer";
    // The limit scales with the wait: a start of 1500 ms allows at most 375 ms for one lock.
    EXPECT_LT(longest, took / 4) << "the lock was held while the peer was waited for";
    auto live = app->lock();
    EXPECT_EQ(live->Output.Port, "");
    EXPECT_EQ(live->Output.Fault, started.error().text());
  }
}

TEST(OutputOpen, AStartOvertakenWhileItOpenedClosesWhatItOpened) {
  struct Case {
    const char* what;
    std::function<void(App&)> meanwhile;
    const char* after;  // the label of the output that runs afterwards
  } cases[] = {
      {"a stop", [](App& app) { stopOutput(*app.lock()); }, ""},
      {"another start", [](App& app) { ASSERT_TRUE(startOutput(app, "", "ola", 7)); }, "OLA 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Devices dev;
    dev.ports = {"COM5"};
    Ports ports = dev.make();
    // Separate from dev.port, which the OLA start in the second case uses, so the calls recorded
    // here belong to the overtaken start alone.
    auto slow = std::make_shared<testing::FakeSerial>();
    std::mutex m;
    std::condition_variable cv;
    // Both flags are guarded by m: opening tells the test that the opener was entered, release
    // lets the opener return.
    bool opening = false, release = false;
    ports.Open = [&](const std::string&, const std::string&) -> Result<SerialPtr> {
      std::unique_lock l(m);
      opening = true;
      cv.notify_all();
      // The wait gives up m while it blocks, so the test can set release.
      cv.wait(l, [&] { return release; });
      return slow;
    };
    auto app = newApp("", std::move(ports));
    auto start = std::async(std::launch::async, [&] { return startOutput(*app, "COM5", "open"); });
    {
      std::unique_lock l(m);
      // From here the first start is known to be inside its open. The predicate also covers a
      // notification sent before this wait began.
      cv.wait(l, [&] { return opening; });
    }
    // Called without the application lock, which both actions take themselves; they would hang if
    // the blocked start still held it.
    c.meanwhile(*app);
    {
      std::lock_guard l(m);
      release = true;
    }
    cv.notify_all();
    const Status started = start.get();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text(), kSupersededMessage);
    EXPECT_EQ(slow->kinds().back(), "close") << "the overtaken port is closed";
    auto live = app->lock();
    EXPECT_EQ(live->Output.Port, c.after);
    // Being overtaken is reported to the caller of the start but leaves no fault in the record.
    EXPECT_EQ(live->Output.Fault, "");
  }
}

}  // namespace
}  // namespace vedad
