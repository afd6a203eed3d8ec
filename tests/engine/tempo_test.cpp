#include "engine/tempo.hpp"

#include <gtest/gtest.h>

#include "engine/lamps.hpp"
#include "engine/stopping.hpp"
#include "rig.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using test::rigShow;
using test::T0;

// Taps the current target at each instant (ms after T0); returns the last result.
Status tapAt(Live& live, std::initializer_list<int> ms) {
  Status r;
  for (int m : ms) r = tap(live, T0 + std::chrono::milliseconds(m));
  return r;
}

TEST(Tap, SequencesTakeTheirTempo) {
  struct Case {
    const char* what;
    std::vector<int> taps;
    int taps_, bpm;  // counted taps and the resulting BPM (100 = untouched)
  } cases[] = {
      {"three taps are not enough", {0, 500, 1000}, 3, 100},
      {"four taps", {0, 500, 1000, 1500}, 4, 120},
      {"a tap 100 ms after the last is ignored", {0, 100, 500, 1000, 1500}, 4, 120},
      {"a pause starts again", {0, 500, 1000, 3100, 3500, 3900}, 3, 100},
      {"after the pause", {0, 500, 1000, 3100, 3500, 3900, 4300}, 4, 150},
      {"far intervals are dropped", {0, 500, 1000, 1500, 2500}, 4, 120},
      // 480 then seven of 400: the first of eight intervals falls away.
      {"the last seven count", {0, 480, 880, 1280, 1680, 2080, 2480, 2880, 3280}, 4, 150},
      {"eight intervals would give 146", {0, 480, 880, 1280, 1680, 2080, 2480, 2880}, 4, 146},
  };
  for (const Case& c : cases) {
    auto live = test::liveWith(rigShow(2, 3));
    live->tempo.BPM = 100;
    for (int m : c.taps) ASSERT_TRUE(tap(*live, T0 + std::chrono::milliseconds(m))) << c.what;
    EXPECT_EQ(live->tempo.Taps, c.taps_) << c.what;
    EXPECT_EQ(live->tempo.BPM, c.bpm) << c.what;
    EXPECT_LE(live->tempo.intervals.size(), 7u);
  }
}

TEST(Tap, StartsSteppingAtTheTap) {
  auto live = test::liveWith(rigShow(2, 3));
  live->activePreset = 2;
  tempoOf(*live, 1).Running = true;
  ASSERT_TRUE(tapAt(*live, {0, 500, 1000, 1500}));
  EXPECT_TRUE(live->tempo.Running);
  EXPECT_EQ(live->tempo.next, T0 + 2s);
  EXPECT_EQ(live->tempo.remaining, 1);
  EXPECT_FALSE(live->groupTempos[0].Running);  // the rig excludes the groups
  EXPECT_EQ(live->activePreset, 0);

  // A group tap stops the rig tempo.
  live->Engine.target = 2;
  ASSERT_TRUE(tapAt(*live, {3000, 3500, 4000, 4500}));
  EXPECT_FALSE(live->tempo.Running);
  EXPECT_TRUE(live->groupTempos[1].Running);
}

TEST(Tap, WhileRunningCountsABeatDueWithinAThird) {
  auto live = test::liveWith(rigShow(2, 3));
  Tempo& t = live->tempo;
  t.Running = true;
  t.Beats = 1;
  t.remaining = 1;
  t.next = T0 + 1600ms;  // due 100 ms after the fourth tap, within a third of 500 ms
  ASSERT_TRUE(tapAt(*live, {0, 500, 1000, 1500}));
  EXPECT_EQ(live->Engine.Active, 2);  // the step ran at the tap
  EXPECT_EQ(live->Engine.tracks[1].start, T0 + 1500ms);
  EXPECT_EQ(t.next, T0 + 2s);
  EXPECT_EQ(t.BPM, 120);
}

TEST(Tap, DarkTargetAndTooFewScenes) {
  auto dark = test::liveWith(rigShow(2, 3));
  dark->Engine.Black = true;
  ASSERT_TRUE(tapAt(*dark, {0, 500, 1000, 1400}));
  EXPECT_EQ(dark->tempo.BPM, 129);
  EXPECT_FALSE(dark->tempo.Running);

  auto few = test::liveWith(rigShow(2, 1));
  ASSERT_TRUE(tapAt(*few, {0, 500, 1000}));
  auto r = tap(*few, T0 + 1500ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "씬을 두 개 이상 저장하세요");
  EXPECT_EQ(few->tempo.Taps, 4);  // the tap itself was recorded
  EXPECT_EQ(few->tempo.intervals.size(), 3u);
  EXPECT_FALSE(few->tempo.Running);
}

TEST(Tap, LiveEffectTakesTheTempo) {
  Show show = rigShow(2, 1);  // the scene count does not matter here
  for (auto& l : show.Looks) l.FX = "wave";
  show.Active = 0;
  auto live = test::liveWith(show);
  const uint64_t rev = live->Rev;
  ASSERT_TRUE(tapAt(*live, {0, 500, 1000, 1500}));
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(live->Engine.Looks[g].Speed, 120);
    EXPECT_EQ(live->Engine.tracks[g + 1].beat, 500ms);
    EXPECT_EQ(live->Engine.tracks[g + 1].beatsPerStep, 1);
    EXPECT_EQ(live->Engine.tracks[g + 1].start, T0 + 1500ms);
  }
  EXPECT_FALSE(live->tempo.Running);
  EXPECT_EQ(live->Rev, rev + 1);
  EXPECT_TRUE(live->dirty);
}

TEST(LiveFX, OnlyWithoutSceneOrStepping) {
  struct Case {
    const char* what;
    std::vector<std::string> fx;
    int target, active;
    bool fixed, running;
    std::string want;
  } cases[] = {
      {"common effect", {"wave", "wave"}, 0, 0, false, false, "wave"},
      {"mixed effects", {"wave", "pulse"}, 0, 0, false, false, ""},
      {"a group of mixed", {"wave", "pulse"}, 2, 0, false, false, "pulse"},
      {"a scene shown", {"wave", "wave"}, 0, 1, false, false, ""},
      {"stepping", {"wave", "wave"}, 0, 0, false, true, ""},
      {"none by chance", {"none", "none"}, 0, 0, false, false, ""},
      {"none chosen", {"none", "none"}, 0, 0, true, false, "none"},
  };
  for (const Case& c : cases) {
    Show show = rigShow(2, 2);
    show.Active = 0;
    for (std::size_t g = 0; g < 2; ++g) show.Looks[g].FX = c.fx[g];
    auto live = test::liveWith(show);
    live->Engine.target = c.target;
    live->Engine.tracks[static_cast<std::size_t>(c.target)].active = c.active;
    live->Engine.tracks[static_cast<std::size_t>(c.target)].fixed = c.fixed;
    tempoOf(*live, c.target).Running = c.running;
    EXPECT_EQ(liveFX(*live), c.want) << c.what;
  }
}

TEST(SyncFX, StepCountCarriesOn) {
  struct Case {
    Duration at;
    bool half;
    int beats;
    int64_t wantOffset;
  } cases[] = {
      {1200ms, false, 1, 2},                        // two whole beats of 500 ms
      {1200ms, true, 1, 2},  {1300ms, true, 1, 3},  // nearer the third beat
      {1200ms, false, 2, 4},  // step 2 at one beat per step is step 2 at two beats per step
      {-1s, false, 1, 0},     // a start in the future counts no beats
  };
  for (const Case& c : cases) {
    Show show = rigShow(1, 2);
    show.Looks[0].FX = "pulse";
    auto live = test::liveWith(show);
    live->Engine.target = 1;
    playhead& p = live->Engine.tracks[1];
    p.beat = 500ms;
    p.beatsPerStep = 1;
    tempoOf(*live, 1).Beats = c.beats;
    syncFX(*live, 90, T0 + c.at, c.half);
    EXPECT_EQ(p.offset, c.wantOffset) << c.at.count() << c.half;
    EXPECT_EQ(p.start, T0 + c.at);
    EXPECT_EQ(p.beat, Duration(666666666));
    EXPECT_EQ(p.beatsPerStep, c.beats);
    EXPECT_EQ(live->Engine.Looks[0].Speed, 90);
  }
}

TEST(SwitchTracer, BeatLockSurvivesTheChange) {
  Show show = rigShow(2, 2);
  auto live = test::liveWith(show);
  live->Engine.target = 1;
  playhead& p = live->Engine.tracks[1];
  p.beat = 500ms;
  p.beatsPerStep = 2;
  p.offset = 6;
  p.active = 2;
  p.duration = 1s;
  tempoOf(*live, 1).Taps = 2;
  live->tempo.Running = true;
  switchTracer(*live, 1, false, T0 + 3s);
  EXPECT_EQ(p.start, T0);
  EXPECT_EQ(p.offset, 6);
  EXPECT_EQ(p.beat, 500ms);
  EXPECT_EQ(p.active, 0);
  EXPECT_EQ(p.duration, Duration{0});
  EXPECT_EQ(live->groupTempos[0].Beats, 2);
  EXPECT_EQ(live->groupTempos[0].Taps, 2);  // tapping can go on
  EXPECT_FALSE(live->tempo.Running);
  EXPECT_EQ(live->Engine.Active, 0);

  // Without a lock the tempo stops and the playhead starts over.
  switchTracer(*live, 2, true, T0 + 3s);
  EXPECT_EQ(live->Engine.tracks[2].start, T0 + 3s);
  EXPECT_TRUE(live->Engine.tracks[2].fixed);
  live->Engine.Looks[1].FX = "none";
  live->Engine.target = 2;
  EXPECT_EQ(liveFX(*live), "none");
}

TEST(TempoCommands, LimitsAndParsing) {
  struct Case {
    const char* command;
    int bpm, beats;
    int wantBPM, wantBeats;
    const char* error;
  } cases[] = {
      {"faster", 240, 1, 240, 1, nullptr},
      {"faster", 120, 1, 121, 1, nullptr},
      {"slower", 30, 1, 30, 1, nullptr},
      {"slower", 120, 1, 119, 1, nullptr},
      {"division", 120, 8, 120, 1, nullptr},
      {"division", 120, 2, 120, 4, nullptr},
      {"division", 120, 1, 120, 2, nullptr},
      {"bpm:240", 120, 1, 240, 1, nullptr},
      {"bpm:+60", 120, 1, 60, 1, nullptr},
      {"bpm:30", 120, 1, 30, 1, nullptr},
      {"bpm:29", 120, 1, 120, 1, "BPM 범위 오류"},
      {"bpm:x", 120, 1, 120, 1, "BPM 범위 오류"},
      {"bpm:", 120, 1, 120, 1, "BPM 범위 오류"},
      {"bpm:1.5", 120, 1, 120, 1, "BPM 범위 오류"},
      {"bpm:241", 120, 1, 120, 1, "BPM 범위 오류"},
  };
  for (const Case& c : cases) {
    auto live = test::liveWith(rigShow(2, 2));
    live->tempo.BPM = c.bpm;
    live->tempo.Beats = c.beats;
    auto r = tempoCommand(*live, c.command, T0);
    if (c.error) {
      ASSERT_FALSE(r) << c.command;
      EXPECT_EQ(r.error().text(), c.error);
    } else {
      ASSERT_TRUE(r) << c.command;
    }
    EXPECT_EQ(live->tempo.BPM, c.wantBPM) << c.command;
    EXPECT_EQ(live->tempo.Beats, c.wantBeats) << c.command;
  }
}

TEST(TempoCommands, RunAndRetiming) {
  auto live = test::liveWith(rigShow(2, 2));
  live->Engine.target = 1;
  live->Engine.Black = true;
  live->activePreset = 1;
  live->tempo.Running = true;
  ASSERT_TRUE(tempoCommand(*live, "run", T0));
  Tempo& t = live->groupTempos[0];
  EXPECT_TRUE(t.Running);
  EXPECT_EQ(t.next, T0 + 500ms);
  EXPECT_EQ(t.remaining, 1);
  EXPECT_FALSE(live->tempo.Running);
  EXPECT_FALSE(live->Engine.held[0]);  // the target lights
  EXPECT_TRUE(live->Engine.held[1]);
  EXPECT_EQ(live->activePreset, 0);

  t.Beats = 4;
  ASSERT_TRUE(tempoCommand(*live, "bpm:60", T0 + 100ms));
  EXPECT_EQ(t.next, T0 + 1100ms);
  EXPECT_EQ(t.remaining, 4);
  t.remaining = 3;
  ASSERT_TRUE(tempoCommand(*live, "faster", T0 + 200ms));
  EXPECT_EQ(t.BPM, 61);
  EXPECT_EQ(t.next, T0 + 200ms + beatOf(61));
  EXPECT_EQ(t.remaining, 3);

  ASSERT_TRUE(tempoCommand(*live, "run", T0 + 300ms));
  EXPECT_FALSE(t.Running);

  auto few = test::liveWith(rigShow(2, 1));
  few->activePreset = 1;
  auto r = tempoCommand(*few, "run", T0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "씬을 두 개 이상 저장하세요");
  EXPECT_EQ(few->activePreset, 0);  // made none before the refusal
  EXPECT_FALSE(few->tempo.Running);
}

TEST(TempoCommands, LiveEffectSpeed) {
  Show show = rigShow(2, 2);
  show.Active = 0;
  for (auto& l : show.Looks) l.FX = "chase";
  show.Looks[0].Speed = 1;
  show.Looks[1].Speed = 1;
  auto live = test::liveWith(show);
  ASSERT_TRUE(tempoCommand(*live, "slower", T0));
  EXPECT_EQ(live->Engine.Looks[0].Speed, 1);
  EXPECT_EQ(live->Engine.tracks[1].beat, 60s);
  EXPECT_EQ(live->tempo.BPM, 120);  // the tempo itself is untouched

  ASSERT_TRUE(tempoCommand(*live, "bpm:90", T0));
  EXPECT_EQ(live->Engine.Looks[1].Speed, 90);
  ASSERT_TRUE(tempoCommand(*live, "division", T0));
  EXPECT_EQ(live->Engine.tracks[2].beatsPerStep, 2);
  EXPECT_EQ(live->groupTempos[1].Beats, 2);
}

}  // namespace
}  // namespace vedad
