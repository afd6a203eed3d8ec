// Against the real QLC+ 4.12 from Debian.
#include <gtest/gtest.h>

#include "app/frame_clock.hpp"
#include "app/output_control.hpp"
#include "dmx/framing.hpp"
#include "dmx/qlc.hpp"
#include "dmx/real_qlc.hpp"
#include "engine/commands.hpp"
#include "engine/lamps.hpp"
#include "show/validate.hpp"
#include "support/outputs.hpp"
#include "support/timing.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// Polls QLC+ until channels first.. show want (it applies messages on its own thread).
std::map<int, int> settle(testing::RealQLC& qlc, int first, const std::map<int, int>& want) {
  std::map<int, int> got;
  // Up to 200 tries 50 ms apart give QLC+ about 10 s, plus the time each connection takes. On
  // giving up, the last reading is returned rather than an error, so the caller's comparison shows
  // which channels differ.
  for (int i = 0; i < 200; ++i) {
    // The number of channels asked for is want's size, so want must hold consecutive channels
    // starting at first; a gap in it could never match.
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
  Output out{*bridge, "qlc"};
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

  // A show that changes nothing for longer than the bridge's silence limit keeps QLC+: it
  // answers the question each refresh asks.
  for (int i = 0; i < 75; ++i) {
    ASSERT_TRUE(send(out, f)) << "a quiet show lost QLC+ after " << i << " frames";
    std::this_thread::sleep_for(40ms);
  }

  const auto start = Clock::now();
  ASSERT_TRUE(stop(out));
  EXPECT_LT(Clock::now() - start, 100ms + testing::kLateBy) << "closing does not wait for QLC+";
  // These readings use new connections made after the bridge has closed, so they show that QLC+
  // still applied the zeros sent just before closing.
  std::map<int, int> dark;
  for (int ch = 10; ch <= 14; ++ch) dark[ch] = 0;
  EXPECT_EQ(settle(qlc, 10, dark), dark);
  EXPECT_EQ(settle(qlc, 37, {{37, 0}, {38, 0}, {39, 0}}),
            (std::map<int, int>{{37, 0}, {38, 0}, {39, 0}}));
}

// The output as the operator runs it: start "qlc", play a scene, stop.
TEST(QLCPlus, AScenePlaysThroughTheQLCOutput) {
  testing::RealQLC qlc;
  if (auto why = qlc.start()) FAIL() << *why;

  auto app = newApp("");
  auto live = app->lock();
  Show& show = live->Engine;
  show.Groups = List<std::string>({"front"});
  // Four letters from channel 20 on: the fixture takes 20 to 23, the channels compared below.
  show.Fixtures = List<Fixture>({{"par", 20, "DRGB", 0}});
  show.Looks = List<Look>({{"#000000", 0, 0, "none", 60, false}});
  show.Scenes =
      List<Scene>({{"red", "sun", List<Look>({{"#ff8000", 100, 0, "none", 60, false}})},
                   {"blue", "moon", List<Look>({{"#0000ff", 50, 0, "none", 60, false}})}});
  show.Master = 100;
  show.Fade = 0;
  show.Active = 0;
  show.Keys = {};
  auto valid = validate(show);
  ASSERT_TRUE(valid) << valid.error().text();

  ASSERT_TRUE(test::startNow(*live, "", "qlc")) << live->Output.Fault;
  EXPECT_EQ(live->Output.Port, "QLC+");
  live->Engine.Black = false;
  Instant t = Clock::now();
  ASSERT_TRUE(command(live->Engine, "1", t));
  Instant lastSave = t;
  // The time is passed in, so three ticks move the show on by 120 ms without waiting.
  for (int i = 0; i < 3; ++i) tickOnce(*live, t += 40ms, lastSave);
  ASSERT_EQ(live->Output.Fault, "");
  // The expected values come from the engine at the instant of the last tick, so this checks the
  // way to QLC+ and not the colour arithmetic.
  const Frame f = frame(live->Engine, t).Frame;
  const std::map<int, int> want = {{20, f[20]}, {21, f[21]}, {22, f[22]}, {23, f[23]}};
  // Without this an all-zero frame would match a QLC+ that had received nothing.
  ASSERT_EQ(want.at(20), 255) << "scene 1 is lit at full level";
  EXPECT_EQ(settle(qlc, 20, want), want);

  stopOutput(*live);
  EXPECT_EQ(live->Output.Fault, "");
  const std::map<int, int> dark = {{20, 0}, {21, 0}, {22, 0}, {23, 0}};
  EXPECT_EQ(settle(qlc, 20, dark), dark);
}

}  // namespace
}  // namespace vedad
