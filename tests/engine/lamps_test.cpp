#include "engine/lamps.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "rig.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using test::look;
using test::T0;

// One group holding the given layouts at consecutive addresses, all with the same look.
Engine oneGroup(std::vector<std::string> layouts, Look l, int64_t master = 100) {
  Engine e;
  e.Groups = {"G"};
  int64_t address = 1;
  e.Fixtures.markPresent();
  for (const auto& layout : layouts) {
    e.Fixtures.push_back(Fixture{"F", address, layout, 0});
    address += static_cast<int64_t>(layout.size());
  }
  e.Looks = {l};
  e.Master = master;
  for (auto& p : e.Tracks) p = Playhead::fresh(T0);
  return e;
}

std::vector<int> channels(const Frame& f, int from, int count) {
  return std::vector<int>(f.begin() + from, f.begin() + from + count);
}

TEST(Frame, LayoutsMasterAndRounding) {
  struct Case {
    std::string layout, color;
    int64_t level, white, master;
    std::vector<int> want;
  } cases[] = {
      {"DRGBW---", "#ff8000", 50, 0, 80, {102, 255, 128, 0, 0, 0, 0, 0}},
      {"RGB", "#ff8000", 50, 0, 80, {102, 51, 0}},
      {"DRGBW---", "#ffffff", 100, 100, 100, {255, 255, 255, 255, 255, 0, 0, 0}},
      {"D", "#000000", 50, 0, 100, {128}},  // 127.5 rounds away from zero
      {"RGBW", "#ff0000", 50, 100, 100, {128, 0, 0, 128}},
      {"DRGB", "#ff8000", 100, 0, 0, {0, 0, 0, 0}},  // master 0 writes nothing
      {"DRGB", "#ff8000", 0, 0, 100, {0, 0, 0, 0}},  // level 0 writes nothing
  };
  for (const Case& c : cases) {
    Look l = look(c.color, c.level);
    l.White = c.white;
    Lit lit = frame(oneGroup({c.layout}, l, c.master), T0);
    EXPECT_EQ(lit.Frame[0], 0);
    EXPECT_EQ(channels(lit.Frame, 1, static_cast<int>(c.layout.size())), c.want) << c.layout;
    EXPECT_NEAR(lit.Lamps[0].Dim, c.level * c.master / 10000.0, 1e-12);
  }
}

TEST(Frame, MutedBlackoutAndHeldGroups) {
  Look muted = look("#ff8000");
  muted.Muted = true;
  Lit lit = frame(oneGroup({"DRGB"}, muted), T0);
  EXPECT_EQ(channels(lit.Frame, 1, 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(lit.Lamps[0].Dim, 0);

  Engine e;
  static_cast<Show&>(e) = test::rigShow(2, 1);
  for (auto& p : e.Tracks) p = Playhead::fresh(T0);
  e.Looks[1] = look("#00ff00");
  e.Held[0] = true;
  lit = frame(e, T0);
  EXPECT_EQ(channels(lit.Frame, 1, 6), (std::vector<int>{0, 0, 0, 0, 255, 0}));

  e.Black = true;
  lit = frame(e, T0);
  EXPECT_EQ(lit.Frame, Frame{});
  EXPECT_EQ(lit.Lamps[1], (Lamp{0, 1, 0, 0, 0}));  // the colour stays known
}

// Dim of each fixture of a one-group rig of n "D" fixtures at elapsed time e.
std::vector<double> dims(const Engine& e, Duration at) {
  std::vector<double> out;
  for (const Lamp& l : lamps(e, T0 + at)) out.push_back(l.Dim);
  return out;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << i;
}

TEST(Lamps, FreeRunningEffects) {
  // Speed 60: one cycle per second.
  struct Case {
    std::string fx;
    int fixtures;
    Duration at;
    std::vector<double> want;
  } cases[] = {
      {"pulse", 2, 0ms, {1, 1}},  // in phase, no spread
      {"pulse", 2, 500ms, {0.1, 0.1}},
      {"pulse", 2, 250ms, {0.55, 0.55}},
      {"wave", 2, 0ms, {1, 0.1}},  // half a cycle apart
      {"wave", 4, 250ms, {0.55, 0.1, 0.55, 1}},
      {"chase", 1, 250ms, {1}},  // m = 2: lit at the first half of a cycle
      {"chase", 1, 750ms, {0.06}},
      {"chase", 3, 400ms, {0.06, 1, 0.06}},
      {"none", 2, 300ms, {1, 1}},
      {"strobe", 1, 300ms, {1}},  // unknown words leave the lamp alone
  };
  for (const Case& c : cases) {
    Engine e = oneGroup(std::vector<std::string>(static_cast<std::size_t>(c.fixtures), "D"),
                        look("#ffffff", 100, c.fx, 60));
    expectNear(dims(e, c.at), c.want, c.fx + " @" + std::to_string(c.at.count()));
  }
}

TEST(Lamps, BeatLockedEffects) {
  struct Case {
    std::string fx;
    int fixtures, beatsPerStep;
    int64_t offset;
    std::vector<std::vector<double>> byBeat;  // fixture dims at beats 0, 1, 2...
  } cases[] = {
      // Two fixtures: the wave still runs through four positions.
      {"wave", 2, 1, 0, {{1, 0.1}, {0.55, 0.55}, {0.1, 1}, {0.55, 0.55}, {1, 0.1}}},
      {"pulse", 1, 1, 0, {{1}, {0.1}, {1}, {0.1}}},
      {"pulse", 1, 2, 0, {{1}, {1}, {0.1}, {0.1}, {1}}},
      {"pulse", 1, 2, 1, {{1}, {0.1}, {0.1}, {1}}},  // one beat counted before the start
      {"chase", 1, 1, 0, {{1}, {0.06}, {1}}},
      {"chase", 3, 1, 0, {{1, 0.06, 0.06}, {0.06, 1, 0.06}, {0.06, 0.06, 1}, {1, 0.06, 0.06}}},
  };
  for (const Case& c : cases) {
    Engine e = oneGroup(std::vector<std::string>(static_cast<std::size_t>(c.fixtures), "D"),
                        look("#ffffff", 100, c.fx, 60));
    e.Tracks[1].Beat = 500ms;
    e.Tracks[1].BeatsPerStep = c.beatsPerStep;
    e.Tracks[1].Offset = c.offset;
    for (std::size_t b = 0; b < c.byBeat.size(); ++b) {
      // Just before the next beat: still the same step.
      expectNear(dims(e, 500ms * static_cast<int>(b)), c.byBeat[b],
                 c.fx + " beat " + std::to_string(b));
      expectNear(dims(e, 500ms * static_cast<int>(b + 1) - 1ns), c.byBeat[b],
                 c.fx + " late " + std::to_string(b));
    }
  }
}

TEST(Lamps, Rainbow) {
  Engine e = oneGroup({"RGB", "RGB", "RGB"}, look("#ffffff", 100, "rainbow", 20));
  // At phase 0 the fixtures sit a third of the circle apart: red, green, blue.
  auto got = lamps(e, T0);
  const Lamp want[] = {{1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got[i].R, want[i].R, 1e-9);
    EXPECT_NEAR(got[i].G, want[i].G, 1e-9);
    EXPECT_NEAR(got[i].B, want[i].B, 1e-9);
    EXPECT_EQ(got[i].Dim, 1);
  }
  // Speed 20: a third of a cycle after one second, so the first fixture is green.
  got = lamps(e, T0 + 1s);
  EXPECT_NEAR(got[0].R, 0, 1e-9);
  EXPECT_NEAR(got[0].G, 1, 1e-9);
  // Half-way between red and yellow.
  got = lamps(e, T0 + 250ms);
  EXPECT_NEAR(got[0].R, 1, 1e-9);
  EXPECT_NEAR(got[0].G, 0.5, 1e-9);

  // Beat-locked: a sixth of the circle per step.
  e.Tracks[1].Beat = 1s;
  e.Tracks[1].BeatsPerStep = 1;
  got = lamps(e, T0 + 1s + 300ms);
  EXPECT_NEAR(got[0].R, 1, 1e-9);
  EXPECT_NEAR(got[0].G, 1, 1e-9);
  EXPECT_NEAR(got[0].B, 0, 1e-9);
}

TEST(Lamps, Fades) {
  Engine e = oneGroup({"RGB"}, look("#ffffff", 100));
  Playhead& p = e.Tracks[1];
  p.Before = {Lamp{0, 0, 0, 0, 0}};
  p.Transition = T0 + 1s;
  p.Duration = 800ms;
  struct Case {
    Duration at;
    double want;
  } cases[] = {{0ms, 0}, {1s, 0}, {1s + 200ms, 0.25}, {1s + 600ms, 0.75}, {1s + 800ms, 1}, {5s, 1}};
  for (const Case& c : cases) {
    Lamp l = lamps(e, T0 + c.at)[0];
    EXPECT_NEAR(l.Dim, c.want, 1e-12) << c.at.count();
    EXPECT_NEAR(l.R, c.want, 1e-12) << c.at.count();
  }
  // A capture for another patch is not blended.
  p.Before = {Lamp{}, Lamp{}};
  EXPECT_EQ(lamps(e, T0 + 1s + 200ms)[0].Dim, 1);
  // A cut without a fade, seen from a tick time just before it: still the captured light.
  p.Before = {Lamp{0.5, 0.5, 0.5, 0, 0.5}};
  p.Duration = 0ms;
  EXPECT_EQ(lamps(e, T0 + 1s - 5ms)[0], p.Before[0]);
}

TEST(Lamps, CaptureDarkensBlockedGroups) {
  Engine e;
  static_cast<Show&>(e) = test::rigShow(2, 1);
  for (auto& p : e.Tracks) p = Playhead::fresh(T0);
  e.Held[1] = true;
  auto before = capture(e, T0);
  EXPECT_EQ(before[0], (Lamp{1, 1, 1, 0, 1}));
  EXPECT_EQ(before[1], Lamp{});
}

}  // namespace
}  // namespace vedad
