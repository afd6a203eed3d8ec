// Against the real QLC+ 4.12 from Debian.
#include <gtest/gtest.h>

#include "dmx/framing.hpp"
#include "dmx/qlc.hpp"
#include "dmx/real_qlc.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// Polls QLC+ until channels first.. show want (it applies messages on its own thread).
std::map<int, int> settle(testing::RealQLC& qlc, int first, const std::map<int, int>& want) {
  std::map<int, int> got;
  for (int i = 0; i < 40; ++i) {
    got = qlc.channels(first, static_cast<int>(want.size()));
    if (got == want) break;
    std::this_thread::sleep_for(50ms);
  }
  return got;
}

TEST(QLCPlus, SimpleDeskTakesTheFrameAndTheStop) {
  testing::RealQLC qlc;
  if (auto why = qlc.start()) FAIL() << *why;

  const std::vector<Fixture> patch = {{"wash", 10, "RGBW-", 1}, {"spot", 37, "RGB", 1}};
  auto bridge = openQLC(kQLCAddress, patch);
  ASSERT_TRUE(bridge) << bridge.error().text();
  output out{*bridge, "qlc"};
  Frame f{};
  f[10] = 255;
  f[11] = 128;
  f[13] = 7;
  f[14] = 1;  // the "-" channel is sent too
  f[39] = 200;
  ASSERT_TRUE(send(out, f));
  EXPECT_EQ(settle(qlc, 10, {{10, 255}, {11, 128}, {12, 0}, {13, 7}, {14, 1}}),
            (std::map<int, int>{{10, 255}, {11, 128}, {12, 0}, {13, 7}, {14, 1}}));
  f[11] = 64;  // a change within the second travels alone
  ASSERT_TRUE(send(out, f));
  EXPECT_EQ(settle(qlc, 37, {{37, 0}, {38, 0}, {39, 200}}),
            (std::map<int, int>{{37, 0}, {38, 0}, {39, 200}}));
  EXPECT_EQ(qlc.channels(11, 1), (std::map<int, int>{{11, 64}}));

  const auto start = Clock::now();
  ASSERT_TRUE(stop(out));
  EXPECT_LT(Clock::now() - start, 500ms) << "closing does not wait for QLC+";
  std::map<int, int> dark;
  for (int ch = 10; ch <= 14; ++ch) dark[ch] = 0;
  EXPECT_EQ(settle(qlc, 10, dark), dark);
  EXPECT_EQ(settle(qlc, 37, {{37, 0}, {38, 0}, {39, 0}}),
            (std::map<int, int>{{37, 0}, {38, 0}, {39, 0}}));
}

}  // namespace
}  // namespace vedad
