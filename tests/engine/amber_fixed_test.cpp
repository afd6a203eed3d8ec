// Amber and fixed values through the frame: looks in, DMX bytes out.
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lamps.hpp"
#include "rig.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using test::look;
using test::T0;

// One group: "DRGBWA" at 1, "DRGB" at 7 (no amber), and "RGBA--" at 11 without a dimmer,
// whose last two channels are fixed (a shutter open at 255, a pan centred at 128).
Engine rig(Look l, int64_t master = 100) {
  Engine e;
  e.Groups = {"G"};
  e.Fixtures = {Fixture("A", 1, "DRGBWA", 0), Fixture("B", 7, "DRGB", 0),
                Fixture("C", 11, "RGBA--", 0)};
  e.Fixtures[2].Fixed = std::vector<FixedValue>{{4, 255}, {5, 128}};
  e.Looks = {l};
  e.Master = master;
  for (auto& p : e.Tracks) p = Playhead::fresh(T0);
  return e;
}

std::vector<int> bytes(const Frame& f) {
  return std::vector<int>(f.begin() + 1, f.begin() + 17);
}

TEST(Amber, LooksToBytes) {
  struct Case {
    std::string what, color;
    int64_t level, white;
    std::vector<int> want;  // channels 1 to 16
  } cases[] = {
      // Pure colours and white leave amber dark; the fixture without "A" is untouched.
      {"red", "#ff0000", 100, 0, {255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 128}},
      {"green", "#00ff00", 100, 0, {255, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 128}},
      {"blue", "#0000ff", 100, 0, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 128}},
      {"white",
       "#ffffff",
       100,
       0,
       {255, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 255, 128}},
      {"white channel",
       "#000000",
       100,
       100,
       {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 128}},
      // Amber itself is carried by the amber emitter alone.
      {"amber",
       "#ffbf00",
       100,
       0,
       {255, 0, 0, 0, 0, 255, 255, 255, 191, 0, 0, 0, 0, 255, 255, 128}},
      // Orange: amber takes what green allows, red keeps the rest.
      {"orange",
       "#ff8000",
       100,
       0,
       {255, 84, 0, 0, 0, 171, 255, 255, 128, 0, 84, 0, 0, 171, 255, 128}},
      // Yellow: amber at full, green keeps what amber does not give.
      {"yellow",
       "#ffff00",
       100,
       0,
       {255, 0, 64, 0, 0, 255, 255, 255, 255, 0, 0, 64, 0, 255, 255, 128}},
      // Blue in the colour holds amber back by as much.
      {"pale amber",
       "#ffbf40",
       100,
       0,
       {255, 64, 48, 64, 0, 191, 255, 255, 191, 64, 64, 48, 64, 191, 255, 128}},
      // Without a dimmer channel the level scales amber as it scales red, green and blue.
      {"amber at half",
       "#ffbf00",
       50,
       0,
       {128, 0, 0, 0, 0, 255, 128, 255, 191, 0, 0, 0, 0, 128, 255, 128}},
      {"dark olive",
       "#808000",
       100,
       0,
       {255, 0, 32, 0, 0, 128, 255, 128, 128, 0, 0, 32, 0, 128, 255, 128}},
  };
  for (const Case& c : cases) {
    Look l = look(c.color, c.level);
    l.White = c.white;
    EXPECT_EQ(bytes(frame(rig(l), T0).Frame), c.want) << c.what;
  }
}

// Amber never adds light: for every colour the mix gives up in red and green exactly what
// amber (red 1, green 191/255) brings, and a small change of colour changes the bytes a little.
TEST(Amber, NeverBrighterAndSmooth) {
  const double k = 191.0 / 255;
  std::vector<int> before;
  for (int step = 0; step <= 255; ++step) {
    for (int blue : {0, 40}) {
      // Along red → amber → yellow → green, and the same with some blue.
      const int r = step <= 127 ? 255 : 255 - 2 * (step - 128);
      const int g = std::min(255, 2 * step);
      char color[8];
      std::snprintf(color, sizeof color, "#%02x%02x%02x", r, g, blue);
      Lit lit = frame(rig(look(color)), T0);
      // The fixture without a dimmer at 11: red, green, blue, amber.
      const int R = lit.Frame[11], G = lit.Frame[12], A = lit.Frame[14];
      EXPECT_NEAR(R / 255.0 + A / 255.0, r / 255.0, 2.0 / 255) << color;
      EXPECT_NEAR(G / 255.0 + k * A / 255.0, g / 255.0, 2.0 / 255) << color;
      EXPECT_LE(R, r) << color;
      EXPECT_LE(G, g) << color;
      if (blue == 0) {
        std::vector<int> now{R, G, A};
        if (!before.empty()) {
          for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_LE(std::abs(now[i] - before[i]), 4) << color;
          }
        }
        before = now;
      }
    }
  }
}

TEST(Fixed, SentThroughDarknessMasterAndEffects) {
  const std::vector<int> darkWithFixed{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 128};

  Engine e = rig(look("#ffbf00"), 0);
  EXPECT_EQ(bytes(frame(e, T0).Frame), darkWithFixed) << "master 0";

  e = rig(look("#ffbf00"));
  e.Black = true;
  Lit lit = frame(e, T0);
  EXPECT_EQ(bytes(lit.Frame), darkWithFixed) << "blackout";
  EXPECT_EQ(lit.Lamps[2].Dim, 0);

  e = rig(look("#ffbf00"));
  e.Held[0] = true;
  EXPECT_EQ(bytes(frame(e, T0).Frame), darkWithFixed) << "held dark";

  Look muted = look("#ffbf00");
  muted.Muted = true;
  EXPECT_EQ(bytes(frame(rig(muted), T0).Frame), darkWithFixed) << "muted";

  // A pulse at its low point (0.1 of the level) dims amber as it dims the other colours;
  // the fixed channels stay.
  EXPECT_EQ(bytes(frame(rig(look("#ffbf00", 100, "pulse", 60)), T0 + 500ms).Frame),
            (std::vector<int>{26, 0, 0, 0, 0, 255, 26, 255, 191, 0, 0, 0, 0, 26, 255, 128}));

  // Rainbow replaces the colour; amber follows the colour it made (here red: amber dark).
  EXPECT_EQ(bytes(frame(rig(look("#ffbf00", 100, "rainbow", 60)), T0).Frame)[5], 0);
}

TEST(Fixed, AFixtureWithoutFixedValuesSendsZeroOnItsDashes) {
  Engine e = rig(look("#ff0000"));
  e.Fixtures[2].Fixed.reset();
  EXPECT_EQ(bytes(frame(e, T0).Frame)[14], 0);
  EXPECT_EQ(bytes(frame(e, T0).Frame)[15], 0);
}

}  // namespace
}  // namespace vedad
