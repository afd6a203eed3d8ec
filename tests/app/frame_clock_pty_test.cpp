// The frame clock on the real port, with a pseudo-terminal as the adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/frame_clock.hpp"
#include "app/output_control.hpp"
#include "dmx/pty.hpp"
#include "platform/serial_port.hpp"
#include "support/outputs.hpp"
#include "support/timing.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose reader stopped: its buffer fills and a frame fails after the write
// limit, so each tick holds the lock for a bounded time.
TEST(FrameClock, AnAdapterThatStopsTakingBytesEndsTheOutput) {
  testing::Pty pty;
  Ports ports;
  ports.Scan = [&] { return std::vector<std::string>{pty.name()}; };
  ports.Open = platform::openPort;
  auto app = newApp("", std::move(ports));
  ASSERT_TRUE(startOutput(*app, pty.name(), "open"));
  Duration longest{};
  Instant lastSave = Clock::now();
  for (int i = 0; i < 1000 && !app->lock()->Output.Port.empty(); ++i) {
    auto live = app->lock();
    const Instant t = Clock::now();
    tickOnce(*live, t, lastSave);
    longest = std::max(longest, Clock::now() - t);
  }
  auto live = app->lock();
  EXPECT_EQ(live->Output.Port, "");
  EXPECT_EQ(live->Output.Fault, "short write");
  EXPECT_LT(longest, 300ms + testing::kLateBy) << "a frame gives up after the write limit";
}

// The real clock and the real port: frames flow until the adapter is pulled.
TEST(FrameClock, PullingTheAdapterStopsTheOutput) {
  testing::Pty pty;
  Ports ports;
  ports.Scan = [&] { return std::vector<std::string>{pty.name()}; };
  ports.Open = platform::openPort;
  auto app = newApp("", std::move(ports));
  {
    auto live = app->lock();
    ASSERT_TRUE(test::startNow(*live, pty.name(), "open"));
    live->Engine.Black = false;
  }
  {
    std::jthread clock([&](std::stop_token st) {
      Ticker ticker(5ms, steadyTickClock(), st);
      tick(*app, ticker);
    });
    // The zero frame of the start, then frames from the clock.
    EXPECT_EQ(pty.read(513 * 4).size(), 513u * 4);
    pty.closeMaster();
    EXPECT_TRUE(testing::eventually([&] { return app->lock()->Output.Port.empty(); }));
  }
  auto live = app->lock();
  EXPECT_EQ(live->Output.Port, "");
  EXPECT_EQ(live->Output.Fault, "Input/output error");
  EXPECT_TRUE(live->Engine.Black);
}

}  // namespace
}  // namespace vedad
