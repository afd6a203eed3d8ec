/*
 * Checks the actions that buttons trigger and the scene stepping that runs from a tempo.
 * triggerFor takes a target, an action word or scene number and an instant; it changes looks,
 * darkness flags and playheads, from which lamps and frame work out the light at a later instant.
 * advance is called with growing instants and makes the steps that have come due. Time comes in
 * only through these arguments, so fades and beats can be checked to the nanosecond.
 */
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

// Assigning through the base reference replaces just the Show part of the engine. The playheads
// are then set fresh at T0, and tests that need a scene on a track set its Active themselves.
Engine engineWith(const Show& show) {
  Engine e;
  static_cast<Show&>(e) = show;
  for (auto& p : e.Tracks) p = Playhead::fresh(T0);
  return e;
}

// With no scene active, "next" begins at the first scene and "prev" at the last. The scene is read
// from the target's own track, so the rig and a group are both tried.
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
      e.Tracks[static_cast<std::size_t>(target)].Active = c.active;
      ASSERT_TRUE(triggerFor(e, target, c.action, T0));
      EXPECT_EQ(e.Tracks[static_cast<std::size_t>(target)].Active, c.want)
          << c.active << c.action << target;
    }
  }
}

// Scene numbers must be written plainly, without a leading zero or space, and must exist; words
// are case-sensitive. The blackout is on beforehand to show that a refused action does not end it.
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
    // Copies only the Show part, so Black gets a check of its own below.
    const Show before = e;
    auto r = triggerFor(e, 0, c.action, T0);
    ASSERT_FALSE(r) << c.action;
    EXPECT_EQ(r.error().text(), c.message);
    EXPECT_EQ(static_cast<const Show&>(e), before);
    EXPECT_TRUE(e.Black);
  }
}

// The master moves by 5 and is held within 0 to 100: 97 becomes 100 and 3 becomes 0. It belongs to
// the whole rig, even when the trigger names group 2.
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
  e.Tracks[0].Active = 2;
  e.Tracks[1].Active = 2;
  e.Tracks[1].Duration = 800ms;
  e.Tracks[1].Beat = 1s;
  // The left fader words act on group 1 and the right ones on group 2, although the target is the
  // rig. A level changed by hand no longer matches the scene, so the scene mark is cleared on the
  // group, the rig track and the engine.
  ASSERT_TRUE(triggerFor(e, 0, "leftdown", T0));
  ASSERT_TRUE(triggerFor(e, 0, "rightup", T0));
  EXPECT_EQ(e.Looks[0].Level, 0);
  EXPECT_EQ(e.Looks[1].Level, 100);
  EXPECT_EQ(e.Tracks[1].Duration, Duration{0});  // the fade ends at once
  EXPECT_EQ(e.Tracks[1].Beat, 1s);               // the beat lock stays
  EXPECT_EQ(e.Tracks[1].Active, 0);
  EXPECT_EQ(e.Tracks[0].Active, 0);
  EXPECT_EQ(e.Active, 0);
}

// "black" clears the held groups but keeps the start-up wait. "toggle" goes by Black alone: with
// only the start-up wait set it turns the blackout on. "restore" ends blackout, holds and start-up
// wait together.
TEST(Triggers, BlackoutWords) {
  Engine e = engineWith(rigShow(2, 2));
  e.Held[0] = true;
  e.Startup = {true, true};
  ASSERT_TRUE(triggerFor(e, 0, "black", T0));
  EXPECT_TRUE(e.Black);
  EXPECT_FALSE(e.Held[0]);
  EXPECT_TRUE(e.Startup[0]);

  ASSERT_TRUE(triggerFor(e, 0, "toggle", T0));  // ends the blackout and the start-up wait
  EXPECT_FALSE(e.Black);
  EXPECT_FALSE(e.Startup[0]);

  e.Startup = {true, true};
  ASSERT_TRUE(triggerFor(e, 0, "toggle", T0));
  EXPECT_TRUE(e.Black);
  EXPECT_TRUE(e.Startup[0]);

  e.Held[1] = true;
  ASSERT_TRUE(triggerFor(e, 0, "restore", T0));
  EXPECT_FALSE(e.Black);
  EXPECT_FALSE(e.Held[1]);
  EXPECT_FALSE(e.Startup[1]);
}

// Calling a scene for one group ends the general blackout, so the other groups must be held or
// they would light up too. The chosen group counts as black when the fade begins, so both its
// brightness and its colour rise from zero.
TEST(Triggers, GroupSceneDuringBlackoutFadesFromBlack) {
  Engine e = engineWith(rigShow(3, 2));
  e.Fade = 800;
  e.Black = true;
  e.Active = 1;
  ASSERT_TRUE(triggerFor(e, 2, "2", T0 + 1s));
  EXPECT_FALSE(e.Black);
  EXPECT_TRUE(e.Held[0]);
  EXPECT_FALSE(e.Held[1]);
  EXPECT_TRUE(e.Held[2]);
  EXPECT_EQ(e.Looks[1], e.Scenes[1].Looks[1]);
  EXPECT_EQ(e.Looks[0].Color, "#ffffff");  // other groups keep their looks
  EXPECT_EQ(e.Tracks[2].Active, 2);
  EXPECT_EQ(e.Tracks[0].Active, 0);
  EXPECT_EQ(e.Active, 0);
  // Captured from black, 25 % of the way after 200 ms of 800 ms.
  EXPECT_NEAR(lamps(e, T0 + 1s + 200ms)[1].Dim, 0.25, 1e-12);
  EXPECT_NEAR(lamps(e, T0 + 1s + 200ms)[1].B, 0.25 * 2 / 255.0, 1e-12);
  // The fade is over by now. The index is the DMX address: group 2 starts at 4, so 6 is its blue
  // channel, and 3 is the blue of group 1.
  EXPECT_EQ(frame(e, T0 + 2s).Frame[6], 2);
  EXPECT_EQ(frame(e, T0 + 2s).Frame[3], 0);  // group 1 is held dark
}

// A scene for the whole rig gives the tracks the same start, length and captured lamps, so the
// groups fade together. It also removes a group's beat lock, the holds and the start-up wait.
TEST(Triggers, RigSceneSharesOneFade) {
  Engine e = engineWith(rigShow(3, 3));
  e.Fade = 500;
  e.Held[1] = true;
  e.Startup = {true, true, true};
  e.Tracks[2].Beat = 1s;
  ASSERT_TRUE(triggerFor(e, 0, "3", T0 + 1s));
  EXPECT_EQ(static_cast<const std::vector<Look>&>(e.Looks), e.Scenes[2].Looks);
  EXPECT_EQ(e.Active, 3);
  for (const Playhead& p : e.Tracks) {
    EXPECT_EQ(p.Active, 3);
    EXPECT_EQ(p.Transition, T0 + 1s);
    EXPECT_EQ(p.Duration, 500ms);
    EXPECT_EQ(p.Beat, Duration{0});
    ASSERT_EQ(p.Before.size(), 3u);
    EXPECT_EQ(p.Before[1], Lamp{});  // the held group fades in from black
    // Startup is set for this group as well, yet it is captured lit; of the two flags, only Held
    // makes the starting lamp black.
    EXPECT_EQ(p.Before[0].Dim, 1);
  }
  EXPECT_FALSE(e.Held[1]);
  EXPECT_FALSE(e.Startup[0]);
}

// A rig tempo started at T0 the way "run" starts it.
void runRig(Engine& live, int bpm, int beats) {
  live.Tempo.BPM = bpm;
  live.Tempo.Beats = beats;
  live.Tempo.Running = true;
  // Next is the coming beat, not the coming step. Remaining counts the beats up to the step, so
  // 120 BPM with 4 beats steps first at T0 + 2 s.
  live.Tempo.Next = T0 + beatOf(bpm);
  live.Tempo.Remaining = beats;
}

// Steps fall at 2, 4, 6 and 8 s, not a nanosecond earlier, and after the third scene the first
// follows. Some checks lie several beats apart, so beats counted late must not shift the grid. The
// four steps raise Rev by four but leave Dirty unset.
TEST(Stepping, StepsEveryBeatsBeatsAtExactInstants) {
  Show show = rigShow(2, 3);
  show.Active = 0;
  auto live = test::liveWith(show);
  runRig(live->Engine, 120, 4);  // a beat is 500 ms, a step 2 s
  struct Check {
    Duration at;
    int active;
  } checks[] = {{500ms, 0},    {2s - 1ns, 0}, {2s, 1}, {3s, 1},
                {4s - 1ns, 1}, {4s, 2},       {6s, 3}, {8s, 1}};
  const uint64_t rev = live->Engine.Rev;
  for (const Check& c : checks) {
    advance(live->Engine, T0 + c.at);
    EXPECT_EQ(live->Engine.Active, c.active) << c.at.count();
    EXPECT_EQ(live->Engine.Tracks[2].Active, c.active) << c.at.count();
  }
  EXPECT_EQ(live->Engine.Rev, rev + 4);
  EXPECT_FALSE(live->Engine.Dirty);
}

// Late calls keep to the beat grid and make one step at most here, instead of running through the
// missed ones.
TEST(Stepping, StallSkipsMissedBeatsAndCapsTheFade) {
  auto live = test::liveWith(rigShow(2, 3));
  live->Engine.Fade = 800;
  runRig(live->Engine, 120, 4);
  // 2.5 beats late at the first boundary: three beats counted at once.
  advance(live->Engine, T0 + 500ms + 1250ms);
  // Beats at 500, 1000 and 1500 ms have passed, leaving one of four.
  EXPECT_EQ(live->Engine.Tempo.Next, T0 + 2s);
  EXPECT_EQ(live->Engine.Tempo.Remaining, 1);
  EXPECT_EQ(live->Engine.Active, 1);  // unchanged, no step yet

  // Missing the step boundary by two beats takes them off the next step.
  advance(live->Engine, T0 + 3s);
  EXPECT_EQ(live->Engine.Active, 2);
  // The beat at 2000 ms makes the step; those at 2500 and 3000 already count towards the next,
  // leaving 4 - 2.
  EXPECT_EQ(live->Engine.Tempo.Remaining, 2);
  EXPECT_EQ(live->Engine.Tempo.Next, T0 + 3500ms);
  // The fade of a step is at most a quarter step: 4 beats of 500 ms.
  EXPECT_EQ(live->Engine.Tracks[0].Duration, 500ms);

  auto fast = test::liveWith(rigShow(2, 3));
  fast->Engine.Fade = 800;
  runRig(fast->Engine, 120, 1);
  advance(fast->Engine, T0 + 500ms);
  // A step of one beat lasts 500 ms, a quarter of which is 125 ms.
  EXPECT_EQ(fast->Engine.Tracks[1].Duration, 125ms);
  EXPECT_EQ(fast->Engine.Tracks[0].Active, 2);
}

// Once group 2 moves on alone the groups show different scenes, so the rig track and the engine no
// longer name one.
TEST(Stepping, GroupTempoStepsOnlyItsGroup) {
  auto live = test::liveWith(rigShow(2, 3));
  Tempo& t = useTempo(live->Engine, 2);
  t.Running = true;
  t.Next = T0 + 500ms;
  t.Remaining = 1;
  advance(live->Engine, T0 + 500ms);
  EXPECT_EQ(live->Engine.Tracks[2].Active, 2);
  EXPECT_EQ(live->Engine.Tracks[1].Active, 1);
  EXPECT_EQ(live->Engine.Tracks[0].Active, 0);
  EXPECT_EQ(live->Engine.Active, 0);
}

// With a single scene the tempo is stopped at the first call, well before its beat at 500 ms. A
// tap count lasts for two seconds inclusive and is cleared one nanosecond later.
TEST(Stepping, OneSceneStopsTheTempoAndTapsExpire) {
  auto live = test::liveWith(rigShow(2, 1));
  runRig(live->Engine, 120, 1);
  advance(live->Engine, T0 + 40ms);
  EXPECT_FALSE(live->Engine.Tempo.Running);

  Tempo& g = useTempo(live->Engine, 1);
  g.Taps = 2;
  g.LastTap = T0;
  advance(live->Engine, T0 + 2s);
  EXPECT_EQ(g.Taps, 2);
  advance(live->Engine, T0 + 2s + 1ns);
  EXPECT_EQ(g.Taps, 0);
}

}  // namespace
}  // namespace vedad
