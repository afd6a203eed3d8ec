#include "engine/triggers.hpp"

#include <gtest/gtest.h>

#include "engine/lamps.hpp"
#include "engine/stopping.hpp"
#include "rig.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using test::rigShow;
using test::T0;

Engine engineWith(const Show& show) {
  Engine e;
  static_cast<Show&>(e) = show;
  for (auto& p : e.tracks) p = playhead::fresh(T0);
  return e;
}

TEST(Triggers, NextAndPrevWrapAround) {
  struct Case {
    int active;
    const char* action;
    int want;
  } cases[] = {{0, "next", 1}, {1, "next", 2}, {3, "next", 1}, {0, "prev", 3},
               {1, "prev", 3}, {2, "prev", 1}, {3, "prev", 2}};
  for (const Case& c : cases) {
    for (int target : {0, 2}) {
      Engine e = engineWith(rigShow(2, 3));
      e.tracks[static_cast<std::size_t>(target)].active = c.active;
      ASSERT_TRUE(triggerFor(e, target, c.action, T0));
      EXPECT_EQ(e.tracks[static_cast<std::size_t>(target)].active, c.want)
          << c.active << c.action << target;
    }
  }
}

TEST(Triggers, RefusedActionsChangeNothing) {
  struct Case {
    int groups, scenes;
    const char* action;
    const char* message;
  } cases[] = {
      {2, 2, "3", "등록되지 않은 동작입니다"},  {2, 2, "02", "등록되지 않은 동작입니다"},
      {2, 2, "0", "등록되지 않은 동작입니다"},  {2, 2, " 1", "등록되지 않은 동작입니다"},
      {2, 2, "on", "등록되지 않은 동작입니다"}, {2, 2, "Next", "등록되지 않은 동작입니다"},
      {2, 0, "next", "저장된 씬이 없습니다"},   {2, 0, "prev", "저장된 씬이 없습니다"},
      {1, 2, "rightup", "그룹 2이 없습니다"},   {1, 2, "rightdown", "그룹 2이 없습니다"},
  };
  for (const Case& c : cases) {
    Engine e = engineWith(rigShow(c.groups, c.scenes));
    e.Black = true;
    const Show before = e;
    auto r = triggerFor(e, 0, c.action, T0);
    ASSERT_FALSE(r) << c.action;
    EXPECT_EQ(r.error().text(), c.message);
    EXPECT_EQ(static_cast<const Show&>(e), before);
    EXPECT_TRUE(e.Black);
  }
}

TEST(Triggers, MasterAndFaderLimits) {
  struct Case {
    const char* action;
    int64_t from, want;
  } master[] = {{"up", 97, 100}, {"up", 50, 55}, {"down", 3, 0}, {"down", 50, 45}};
  for (const Case& c : master) {
    Engine e = engineWith(rigShow(2, 2));
    e.Master = c.from;
    ASSERT_TRUE(triggerFor(e, 2, c.action, T0));
    EXPECT_EQ(e.Master, c.want) << c.action << c.from;
  }

  Engine e = engineWith(rigShow(2, 2));
  e.Looks[0].Level = 3;
  e.Looks[1].Level = 98;
  e.Active = 2;
  e.tracks[0].active = 2;
  e.tracks[1].active = 2;
  e.tracks[1].duration = 800ms;
  e.tracks[1].beat = 1s;
  ASSERT_TRUE(triggerFor(e, 0, "leftdown", T0));
  ASSERT_TRUE(triggerFor(e, 0, "rightup", T0));
  EXPECT_EQ(e.Looks[0].Level, 0);
  EXPECT_EQ(e.Looks[1].Level, 100);
  EXPECT_EQ(e.tracks[1].duration, Duration{0});  // the fade ends at once
  EXPECT_EQ(e.tracks[1].beat, 1s);               // the beat lock stays
  EXPECT_EQ(e.tracks[1].active, 0);
  EXPECT_EQ(e.tracks[0].active, 0);
  EXPECT_EQ(e.Active, 0);
}

TEST(Triggers, BlackoutWords) {
  Engine e = engineWith(rigShow(2, 2));
  e.held[0] = true;
  e.startup = {true, true};
  ASSERT_TRUE(triggerFor(e, 0, "black", T0));
  EXPECT_TRUE(e.Black);
  EXPECT_FALSE(e.held[0]);
  EXPECT_TRUE(e.startup[0]);

  ASSERT_TRUE(triggerFor(e, 0, "toggle", T0));  // ends the blackout and the start-up wait
  EXPECT_FALSE(e.Black);
  EXPECT_FALSE(e.startup[0]);

  e.startup = {true, true};
  ASSERT_TRUE(triggerFor(e, 0, "toggle", T0));
  EXPECT_TRUE(e.Black);
  EXPECT_TRUE(e.startup[0]);

  e.held[1] = true;
  ASSERT_TRUE(triggerFor(e, 0, "restore", T0));
  EXPECT_FALSE(e.Black);
  EXPECT_FALSE(e.held[1]);
  EXPECT_FALSE(e.startup[1]);
}

TEST(Triggers, GroupSceneDuringBlackoutFadesFromBlack) {
  Engine e = engineWith(rigShow(3, 2));
  e.Fade = 800;
  e.Black = true;
  e.Active = 1;
  ASSERT_TRUE(triggerFor(e, 2, "2", T0 + 1s));
  EXPECT_FALSE(e.Black);
  EXPECT_TRUE(e.held[0]);
  EXPECT_FALSE(e.held[1]);
  EXPECT_TRUE(e.held[2]);
  EXPECT_EQ(e.Looks[1], e.Scenes[1].Looks[1]);
  EXPECT_EQ(e.Looks[0].Color, "#ffffff");  // other groups keep their looks
  EXPECT_EQ(e.tracks[2].active, 2);
  EXPECT_EQ(e.tracks[0].active, 0);
  EXPECT_EQ(e.Active, 0);
  // Captured from black, 25 % of the way after 200 ms of 800 ms.
  EXPECT_NEAR(lamps(e, T0 + 1s + 200ms)[1].Dim, 0.25, 1e-12);
  EXPECT_NEAR(lamps(e, T0 + 1s + 200ms)[1].B, 0.25 * 2 / 255.0, 1e-12);
  EXPECT_EQ(frame(e, T0 + 2s).frame[6], 2);
  EXPECT_EQ(frame(e, T0 + 2s).frame[3], 0);  // group 1 is held dark
}

TEST(Triggers, RigSceneSharesOneFade) {
  Engine e = engineWith(rigShow(3, 3));
  e.Fade = 500;
  e.held[1] = true;
  e.startup = {true, true, true};
  e.tracks[2].beat = 1s;
  ASSERT_TRUE(triggerFor(e, 0, "3", T0 + 1s));
  EXPECT_EQ(static_cast<const std::vector<Look>&>(e.Looks), e.Scenes[2].Looks);
  EXPECT_EQ(e.Active, 3);
  for (const playhead& p : e.tracks) {
    EXPECT_EQ(p.active, 3);
    EXPECT_EQ(p.transition, T0 + 1s);
    EXPECT_EQ(p.duration, 500ms);
    EXPECT_EQ(p.beat, Duration{0});
    ASSERT_EQ(p.before.size(), 3u);
    EXPECT_EQ(p.before[1], Lamp{});  // the held group fades in from black
    EXPECT_EQ(p.before[0].Dim, 1);
  }
  EXPECT_FALSE(e.held[1]);
  EXPECT_FALSE(e.startup[0]);
}

// A rig tempo started at T0 the way "run" starts it.
void runRig(Live& live, int bpm, int beats) {
  live.tempo.BPM = bpm;
  live.tempo.Beats = beats;
  live.tempo.Running = true;
  live.tempo.next = T0 + beatOf(bpm);
  live.tempo.remaining = beats;
}

TEST(Stepping, StepsEveryBeatsBeatsAtExactInstants) {
  Show show = rigShow(2, 3);
  show.Active = 0;
  auto live = test::liveWith(show);
  runRig(*live, 120, 4);  // a beat is 500 ms, a step 2 s
  struct Check {
    Duration at;
    int active;
  } checks[] = {{500ms, 0},    {2s - 1ns, 0}, {2s, 1}, {3s, 1},
                {4s - 1ns, 1}, {4s, 2},       {6s, 3}, {8s, 1}};
  const uint64_t rev = live->Rev;
  for (const Check& c : checks) {
    advance(*live, T0 + c.at);
    EXPECT_EQ(live->Engine.Active, c.active) << c.at.count();
    EXPECT_EQ(live->Engine.tracks[2].active, c.active) << c.at.count();
  }
  EXPECT_EQ(live->Rev, rev + 4);
  EXPECT_FALSE(live->dirty);
}

TEST(Stepping, StallSkipsMissedBeatsAndCapsTheFade) {
  auto live = test::liveWith(rigShow(2, 3));
  live->Engine.Fade = 800;
  runRig(*live, 120, 4);
  // 2.5 beats late at the first boundary: three beats counted at once.
  advance(*live, T0 + 500ms + 1250ms);
  EXPECT_EQ(live->tempo.next, T0 + 2s);
  EXPECT_EQ(live->tempo.remaining, 1);
  EXPECT_EQ(live->Engine.Active, 1);  // unchanged, no step yet

  // Missing the step boundary by two beats takes them off the next step.
  advance(*live, T0 + 3s);
  EXPECT_EQ(live->Engine.Active, 2);
  EXPECT_EQ(live->tempo.remaining, 2);
  EXPECT_EQ(live->tempo.next, T0 + 3500ms);
  // The fade of a step is at most a quarter step: 4 beats of 500 ms.
  EXPECT_EQ(live->Engine.tracks[0].duration, 500ms);

  auto fast = test::liveWith(rigShow(2, 3));
  fast->Engine.Fade = 800;
  runRig(*fast, 120, 1);
  advance(*fast, T0 + 500ms);
  EXPECT_EQ(fast->Engine.tracks[1].duration, 125ms);
  EXPECT_EQ(fast->Engine.tracks[0].active, 2);
}

TEST(Stepping, GroupTempoStepsOnlyItsGroup) {
  auto live = test::liveWith(rigShow(2, 3));
  Tempo& t = tempoOf(*live, 2);
  t.Running = true;
  t.next = T0 + 500ms;
  t.remaining = 1;
  advance(*live, T0 + 500ms);
  EXPECT_EQ(live->Engine.tracks[2].active, 2);
  EXPECT_EQ(live->Engine.tracks[1].active, 1);
  EXPECT_EQ(live->Engine.tracks[0].active, 0);
  EXPECT_EQ(live->Engine.Active, 0);
}

TEST(Stepping, OneSceneStopsTheTempoAndTapsExpire) {
  auto live = test::liveWith(rigShow(2, 1));
  runRig(*live, 120, 1);
  advance(*live, T0 + 40ms);
  EXPECT_FALSE(live->tempo.Running);

  Tempo& g = tempoOf(*live, 1);
  g.Taps = 2;
  g.lastTap = T0;
  advance(*live, T0 + 2s);
  EXPECT_EQ(g.Taps, 2);
  advance(*live, T0 + 2s + 1ns);
  EXPECT_EQ(g.Taps, 0);
}

}  // namespace
}  // namespace vedad
