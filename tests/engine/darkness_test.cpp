/*
 * Checks which groups count as dark and which tempos end when a target is released or stopped.
 * Black darkens the whole rig, Held single groups; release turns the first into the second when
 * only one group gets its light back. Stopping a target ends the tempos that conflict with it.
 */
#include "engine/darkness.hpp"

#include <gtest/gtest.h>

#include "engine/stopping.hpp"
#include "rig.hpp"

namespace vedad {
namespace {

using test::rigShow;

TEST(Darkness, ReleaseOfAGroupDuringBlackoutHoldsTheOthers) {
  Engine e;
  static_cast<Show&>(e) = rigShow(3, 1);
  e.Black = true;
  e.Startup = {true, true, true};
  // Groups 1 and 3 must stay dark when Black is lifted, so they become held; they also keep their
  // Startup flags.
  release(e, 2);
  EXPECT_FALSE(e.Black);
  EXPECT_TRUE(e.Held[0]);
  EXPECT_FALSE(e.Held[1]);
  EXPECT_TRUE(e.Held[2]);
  EXPECT_FALSE(e.Held[3]);  // beyond the groups of the show
  EXPECT_FALSE(e.Startup[1]);
  EXPECT_TRUE(e.Startup[0]);

  // blockedTarget takes a target, with 0 for the rig, while blocked takes a group index from 0.
  EXPECT_TRUE(blockedTarget(e, 0));  // part of the rig is dark
  EXPECT_FALSE(blocked(e, 1));
  EXPECT_TRUE(blocked(e, 0));
  EXPECT_FALSE(blockedTarget(e, 2));

  release(e, 0);
  EXPECT_FALSE(blockedTarget(e, 0));
  EXPECT_EQ(e.Held, decltype(e.Held){});
  EXPECT_EQ(e.Startup, decltype(e.Startup){});
}

TEST(Darkness, BlackoutBlocksEveryTarget) {
  Engine e;
  static_cast<Show&>(e) = rigShow(2, 1);
  e.Black = true;
  for (int t : {0, 1, 2}) EXPECT_TRUE(blockedTarget(e, t)) << t;
  EXPECT_TRUE(blocked(e, 1));
}

TEST(Stopping, ConflictsAndTargets) {
  auto live = test::liveWith(rigShow(3, 2));
  auto runAll = [&] {
    live->Engine.Tempo.Running = true;
    for (int g = 1; g <= 3; ++g) useTempo(live->Engine, g).Running = true;
  };
  runAll();
  // Target 2 ends its own tempo and the rig's, which covers group 2 as well.
  stopFor(live->Engine, 2);
  EXPECT_FALSE(live->Engine.Tempo.Running);
  EXPECT_TRUE(live->Engine.GroupTempos[0].Running);
  EXPECT_FALSE(live->Engine.GroupTempos[1].Running);
  EXPECT_TRUE(live->Engine.GroupTempos[2].Running);

  runAll();
  stopFor(live->Engine, 0);
  EXPECT_FALSE(live->Engine.Tempo.Running);
  for (int g = 0; g < 3; ++g) EXPECT_FALSE(live->Engine.GroupTempos[g].Running);
}

TEST(Stopping, StopKeepsSpeedAndBeatPosition) {
  Tempo t = Tempo::standard();
  t.BPM = 97;
  t.Beats = 4;
  t.Running = true;
  t.Taps = 3;
  t.LastTap = test::T0;
  t.Intervals = {Duration(500)};
  t.Next = test::T0 + std::chrono::seconds(1);
  t.Remaining = 2;
  // Only the run of taps is forgotten; speed and beat position survive.
  t.stop();
  EXPECT_FALSE(t.Running);
  EXPECT_EQ(t.Taps, 0);
  EXPECT_EQ(t.LastTap, Instant{});
  EXPECT_TRUE(t.Intervals.empty());
  EXPECT_EQ(t.BPM, 97);
  EXPECT_EQ(t.Beats, 4);
  EXPECT_EQ(t.Next, test::T0 + std::chrono::seconds(1));
  EXPECT_EQ(t.Remaining, 2);
}

TEST(Stopping, UnusedGroupTempoBecomesDefault) {
  auto live = test::liveWith(rigShow(2, 2));
  // BPM 0 marks a group tempo not yet used; useTempo fills it in place and returns a reference
  // into the engine.
  EXPECT_EQ(live->Engine.GroupTempos[1].BPM, 0);
  Tempo& t = useTempo(live->Engine, 2);
  EXPECT_EQ(&t, &live->Engine.GroupTempos[1]);
  EXPECT_EQ(t.BPM, 120);
  EXPECT_EQ(t.Beats, 1);
  EXPECT_EQ(&useTempo(live->Engine, 0), &live->Engine.Tempo);
}

}  // namespace
}  // namespace vedad
