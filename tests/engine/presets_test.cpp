/*
 * Checks how stored presets are recalled and how groups leave the startup blackout. restore
 * applies preset 1 to the groups whose Startup flag is still set and then releases them, so groups
 * lit earlier keep their look. A preset's Timing decides what follows: beats with a BPM step the
 * group's scenes, beats with BPM 0 lock its effect to beats, and zeros do neither. Looks and
 * Timing count groups from 0, Tracks from 1, since Tracks[0] is the rig.
 */
#include "engine/presets.hpp"

#include <gtest/gtest.h>

#include "engine/commands.hpp"
#include "engine/lamps.hpp"
#include "engine/stopping.hpp"
#include "engine/triggers.hpp"
#include "rig.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using test::look;
using test::rigShow;
using test::T0;

// A preset of one colour for every group, without timing.
Preset plain(const std::string& name, int groups, const std::string& color) {
  Preset p{name, {}, {}};
  p.Looks.markPresent();
  p.Timing.markPresent();
  for (int g = 0; g < groups; ++g) {
    p.Looks.push_back(look(color));
    p.Timing.push_back(Timing{0, 0});
  }
  return p;
}

// Three groups, the given number of scenes, two presets, just after a USB output opened.
std::unique_ptr<Live> startupRig(int scenes = 3) {
  Show show = rigShow(3, scenes);
  show.Presets = {plain("하나", 3, "#ff0000"), plain("둘", 3, "#00ff00")};
  auto live = test::liveWith(show);
  live->Engine.Black = true;
  // Flags beyond the three groups must be false, so the whole array is cleared before the groups
  // of this show are set.
  live->Engine.Startup.fill(false);
  for (int g = 0; g < 3; ++g) live->Engine.Startup[static_cast<std::size_t>(g)] = true;
  return live;
}

TEST(Restore, WholeRigWaitingRecallsTheFirstPreset) {
  auto live = startupRig();
  const uint64_t rev = live->Engine.Rev;
  ASSERT_TRUE(command(live->Engine, "restore", T0));
  EXPECT_EQ(live->Engine.ActivePreset, 1);
  EXPECT_FALSE(live->Engine.Black);
  for (int g = 0; g < 3; ++g) EXPECT_EQ(live->Engine.Looks[g].Color, "#ff0000");
  // The recall counts as one revision although it changes three groups.
  EXPECT_EQ(live->Engine.Rev, rev + 1);
  EXPECT_TRUE(live->Engine.Dirty);
}

TEST(Restore, OnlyGroupsStillWaitingTakeThePreset) {
  auto live = startupRig();
  ASSERT_TRUE(chooseTarget(live->Engine, 2));
  ASSERT_TRUE(command(live->Engine, "2", T0));  // group 2 lit with a scene during the blackout
  // Lighting group 2 alone ended Black, so the two groups still waiting are now held dark.
  EXPECT_TRUE(live->Engine.Held[0]);
  EXPECT_TRUE(live->Engine.Held[2]);
  ASSERT_TRUE(command(live->Engine, "restore", T0 + 1s));
  EXPECT_EQ(live->Engine.Looks[0].Color, "#ff0000");
  EXPECT_EQ(live->Engine.Looks[1], live->Engine.Scenes[1].Looks[1]);
  EXPECT_EQ(live->Engine.Looks[2].Color, "#ff0000");
  // Group 2 shows scene 2 instead of the preset, so no preset is active for the rig as a whole.
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  EXPECT_FALSE(live->Engine.Black);
  for (int g = 0; g < 3; ++g) EXPECT_FALSE(live->Engine.Held[g]);
}

TEST(Restore, GroupRestoreLeavesTheOthersWaiting) {
  auto live = startupRig();
  ASSERT_TRUE(restore(live->Engine, 3, T0));
  EXPECT_EQ(live->Engine.Looks[2].Color, "#ff0000");
  EXPECT_EQ(live->Engine.Looks[0].Color, "#ffffff");
  EXPECT_FALSE(live->Engine.Black);
  EXPECT_TRUE(live->Engine.Held[0]);
  EXPECT_TRUE(live->Engine.Held[1]);
  EXPECT_TRUE(live->Engine.Startup[0]);
  EXPECT_FALSE(live->Engine.Startup[2]);

  ASSERT_TRUE(restore(live->Engine, 0, T0));
  EXPECT_EQ(live->Engine.Looks[0].Color, "#ff0000");
  EXPECT_EQ(live->Engine.Looks[1].Color, "#ff0000");
  // Group 3 was restored on its own before, so this call recalls only part of the preset and
  // ActivePreset stays 0, even though all three groups now show it.
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  EXPECT_FALSE(live->Engine.Held[0]);
}

TEST(Restore, WithoutPresetsOnlyReleases) {
  Show show = rigShow(2, 2);
  auto live = test::liveWith(show);
  live->Engine.Black = true;
  live->Engine.Startup = {true, true};
  const uint64_t rev = live->Engine.Rev;
  ASSERT_TRUE(command(live->Engine, "restore", T0));
  EXPECT_FALSE(live->Engine.Black);
  EXPECT_FALSE(live->Engine.Startup[0]);
  EXPECT_EQ(static_cast<const Show&>(live->Engine), show);
  // Nothing in the show changed, so lifting the darkness alone counts no revision.
  EXPECT_EQ(live->Engine.Rev, rev);
}

TEST(Presets, SceneAutoStepsTheGroup) {
  auto live = startupRig(3);
  Preset& p = live->Engine.Presets[0];
  // Four beats of 500 ms make a step every 2 s.
  p.Timing[0] = Timing{4, 120};
  live->Engine.GroupTempos[2] = Tempo::standard();
  live->Engine.GroupTempos[2].Running = true;
  ASSERT_TRUE(recallPreset(live->Engine, 1, T0));
  EXPECT_FALSE(live->Engine.GroupTempos[2].Running);  // tempos the preset does not set end
  struct Check {
    Duration at;
    int active;
  } checks[] = {{2s - 1ns, 0}, {2s, 1}, {4s, 2}, {6s, 3}, {8s, 1}};
  // Times must rise because advance moves the tracks on. Active is 0 until the first step, then
  // runs through scenes 1, 2 and 3 and wraps to 1 at 8 s.
  for (const Check& c : checks) {
    advance(live->Engine, T0 + c.at);
    EXPECT_EQ(live->Engine.Tracks[1].Active, c.active) << c.at.count();
    EXPECT_EQ(live->Engine.Tracks[2].Active, 0);
  }
}

TEST(Presets, SceneAutoNeedsTwoScenes) {
  auto live = startupRig(1);
  live->Engine.Presets[0].Timing[1] = Timing{1, 120};
  const Show before = live->Engine;
  // Both commands run on the same Live, so the first refusal must leave the blackout and the show
  // untouched for the second.
  for (const char* cmd : {"preset:1", "restore"}) {
    auto r = command(live->Engine, cmd, T0);
    ASSERT_FALSE(r) << cmd;
    EXPECT_EQ(r.error().text(), "씬 자동이 포함된 프리셋에는 씬이 두 개 이상 필요합니다");
    EXPECT_TRUE(live->Engine.Black);
    EXPECT_EQ(static_cast<const Show&>(live->Engine), before);
  }
  // A group restore that does not take the scene-auto entry is fine.
  ASSERT_TRUE(restore(live->Engine, 1, T0));
}

TEST(Presets, MutedSceneAutoAndBeatLock) {
  auto live = startupRig(3);
  Preset& p = live->Engine.Presets[0];
  p.Looks[0].Muted = true;
  p.Timing[0] = Timing{2, 120};
  p.Looks[1] = look("#ffffff", 100, "wave", 60);
  p.Timing[1] = Timing{2, 0};
  p.Timing[2] = Timing{0, 0};
  ASSERT_TRUE(command(live->Engine, "preset:1", T0));
  // A muted group gets its scene-auto tempo set up but not started, so its two beats are stored
  // while Running stays false.
  EXPECT_FALSE(live->Engine.GroupTempos[0].Running);
  EXPECT_EQ(live->Engine.GroupTempos[0].Beats, 2);
  EXPECT_EQ(frame(live->Engine, T0 + 3s).Frame[1], 0);
  // Speed 60 is one cycle per second, which becomes the beat length; with two beats per step the
  // dim holds through 1999 ms and changes at 2 s.
  EXPECT_EQ(live->Engine.Tracks[2].Beat, 1s);  // the wave steps every 2 s
  EXPECT_EQ(live->Engine.Tracks[2].BeatsPerStep, 2);
  EXPECT_EQ(live->Engine.Tracks[3].Beat, Duration{0});
  const double stepZero = lamps(live->Engine, T0)[1].Dim;
  EXPECT_EQ(lamps(live->Engine, T0 + 1999ms)[1].Dim, stepZero);
  EXPECT_NE(lamps(live->Engine, T0 + 2s)[1].Dim, stepZero);
}

TEST(Presets, PresetNumbersAreChecked) {
  auto live = startupRig();
  // With two presets stored, 0 and 3 lie just outside the range; a word and a missing number get
  // the same message.
  for (const char* cmd : {"preset:0", "preset:3", "preset:x", "preset:"}) {
    auto r = command(live->Engine, cmd, T0);
    ASSERT_FALSE(r) << cmd;
    EXPECT_EQ(r.error().text(), "저장된 프리셋을 확인하세요");
  }
  ASSERT_TRUE(command(live->Engine, "preset:2", T0));
  EXPECT_EQ(live->Engine.ActivePreset, 2);
  EXPECT_EQ(live->Engine.Looks[1].Color, "#00ff00");
}

}  // namespace
}  // namespace vedad
