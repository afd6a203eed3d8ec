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
  e.startup = {true, true, true};
  release(e, 2);
  EXPECT_FALSE(e.Black);
  EXPECT_TRUE(e.held[0]);
  EXPECT_FALSE(e.held[1]);
  EXPECT_TRUE(e.held[2]);
  EXPECT_FALSE(e.held[3]);  // beyond the groups of the show
  EXPECT_FALSE(e.startup[1]);
  EXPECT_TRUE(e.startup[0]);

  EXPECT_TRUE(blockedTarget(e, 0));  // part of the rig is dark
  EXPECT_FALSE(blocked(e, 1));
  EXPECT_TRUE(blocked(e, 0));
  EXPECT_FALSE(blockedTarget(e, 2));

  release(e, 0);
  EXPECT_FALSE(blockedTarget(e, 0));
  EXPECT_EQ(e.held, decltype(e.held){});
  EXPECT_EQ(e.startup, decltype(e.startup){});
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
    live->tempo.Running = true;
    for (int g = 1; g <= 3; ++g) tempoOf(*live, g).Running = true;
  };
  runAll();
  stopFor(*live, 2);
  EXPECT_FALSE(live->tempo.Running);
  EXPECT_TRUE(live->groupTempos[0].Running);
  EXPECT_FALSE(live->groupTempos[1].Running);
  EXPECT_TRUE(live->groupTempos[2].Running);

  runAll();
  stopFor(*live, 0);
  EXPECT_FALSE(live->tempo.Running);
  for (int g = 0; g < 3; ++g) EXPECT_FALSE(live->groupTempos[g].Running);
}

TEST(Stopping, StopKeepsSpeedAndBeatPosition) {
  Tempo t = Tempo::standard();
  t.BPM = 97;
  t.Beats = 4;
  t.Running = true;
  t.Taps = 3;
  t.lastTap = test::T0;
  t.intervals = {Duration(500)};
  t.next = test::T0 + std::chrono::seconds(1);
  t.remaining = 2;
  t.stop();
  EXPECT_FALSE(t.Running);
  EXPECT_EQ(t.Taps, 0);
  EXPECT_EQ(t.lastTap, Instant{});
  EXPECT_TRUE(t.intervals.empty());
  EXPECT_EQ(t.BPM, 97);
  EXPECT_EQ(t.Beats, 4);
  EXPECT_EQ(t.next, test::T0 + std::chrono::seconds(1));
  EXPECT_EQ(t.remaining, 2);
}

TEST(Stopping, UnusedGroupTempoBecomesDefault) {
  auto live = test::liveWith(rigShow(2, 2));
  EXPECT_EQ(live->groupTempos[1].BPM, 0);
  Tempo& t = tempoOf(*live, 2);
  EXPECT_EQ(&t, &live->groupTempos[1]);
  EXPECT_EQ(t.BPM, 120);
  EXPECT_EQ(t.Beats, 1);
  EXPECT_EQ(&tempoOf(*live, 0), &live->tempo);
}

}  // namespace
}  // namespace vedad
