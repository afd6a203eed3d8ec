/*
 * Runs the engine's text commands, and the direct calls for looks, levels, targets and group
 * blackout, against small shows and checks the state they leave. Each test changes one or more
 * Live objects in place, so later steps often rest on earlier ones. Time enters as an argument
 * counted from T0, which lets fades and beats be checked to the nanosecond without waiting.
 * Refused input is compared by its exact message.
 */
#include "engine/commands.hpp"

#include <gtest/gtest.h>

#include "engine/lamps.hpp"
#include "engine/stopping.hpp"
#include "engine/tempo.hpp"
#include "engine/triggers.hpp"
#include "rig.hpp"
#include "surface/dock_state.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using test::look;
using test::rigShow;
using test::T0;

// ASSERT_FALSE ends only this helper, so a caller carries on after a failure; it must come first
// because r.error() has no meaning on a success.
void expectError(const Status& r, const std::string& message, const std::string& what) {
  ASSERT_FALSE(r) << what;
  EXPECT_EQ(r.error().text(), message) << what;
}

// Two groups, three scenes; cues over two presets, the second scene-auto on group 1.
std::unique_ptr<Live> cueRig(int64_t fade, int64_t beats = 1) {
  Show show = rigShow(2, 3);
  Preset red{"빨강", {look("#ff0000"), look("#ff0000")}, {Timing{0, 0}, Timing{0, 0}}};
  // Only group 1 of this preset gets a tempo: at 120 BPM a beat lasts 500 ms, so beats = 4 means a
  // scene step every 2 s.
  Preset blue{"파랑", {look("#0000ff"), look("#0000ff")}, {Timing{beats, 120}, Timing{0, 0}}};
  show.Presets = {red, blue};
  show.Cues = {Cue{"하나", 1, 0}, Cue{"둘", 2, fade}};
  return test::liveWith(show);
}

// The steps share one Live and must stay in this order. Cursor counts from 0 while cue-load counts
// from 1, so cue-load:2 gives 1. With two cues, Cursor 2 means the end of the list is passed,
// which is why the second cue-go is refused.
TEST(Cues, CursorMovesWithinTheList) {
  auto live = cueRig(0);
  struct Step {
    const char* cmd;
    int cursor;
    const char* error;
  } steps[] = {
      {"cue-prev", 0, nullptr},
      {"cue-next", 1, nullptr},
      {"cue-next", 1, nullptr},
      {"cue-first", 0, nullptr},
      {"cue-load:2", 1, nullptr},
      {"cue-load:0", 1, "큐 번호를 확인하세요"},
      {"cue-load:3", 1, "큐 번호를 확인하세요"},
      {"cue-load:x", 1, "큐 번호를 확인하세요"},
      {"cue-jump", 1, "큐 명령을 확인하세요"},
      {"cue-go", 2, nullptr},
      {"cue-go", 2, "마지막 큐입니다. 실행할 큐를 선택하세요"},
  };
  const uint64_t rev = live->Engine.Rev;
  for (const Step& s : steps) {
    auto r = command(live->Engine, s.cmd, T0);
    if (s.error) {
      expectError(r, s.error, s.cmd);
    } else {
      EXPECT_TRUE(r) << s.cmd;
    }
    EXPECT_EQ(live->Engine.Cursor, s.cursor) << s.cmd;
    // After cue-go the cursor is 2 and a cue has run, so the revision is compared only for the
    // steps before it.
    if (live->Engine.Cursor < 2) {
      EXPECT_EQ(live->Engine.Rev, rev) << s.cmd;  // moving counts no revision
    }
  }
  EXPECT_EQ(nextCue(live->Engine), 0);
  EXPECT_EQ(live->Engine.LastCue, 2);
  EXPECT_EQ(live->Engine.ActivePreset, 2);

  auto empty = test::liveWith(rigShow(2, 3));
  // An empty list is reported ahead of a bad command: even cue-foo gets the message about adding
  // cues.
  for (const char* cmd : {"cue-go", "cue-load:1", "cue-foo"}) {
    expectError(command(empty->Engine, cmd, T0), "앱에서 큐를 추가하세요", cmd);
  }
}

TEST(Cues, GoFadesFromTheCapturedLight) {
  auto live = cueRig(2000);
  live->Engine.Cursor = 1;
  EXPECT_EQ(nextCue(live->Engine), 2);
  ASSERT_TRUE(command(live->Engine, "cue-go", T0 + 1s));
  EXPECT_EQ(live->Engine.LastCue, 2);
  // From white to blue over 2 s.
  Lamp mid = lamps(live->Engine, T0 + 2s)[1];
  EXPECT_NEAR(mid.R, 0.5, 1e-12);
  EXPECT_NEAR(mid.B, 1, 1e-12);
  EXPECT_EQ(lamps(live->Engine, T0 + 3s)[1], (Lamp{0, 0, 1, 0, 1}));
  // Scene auto at 120 BPM: the first step one beat after the fade, 2.5 s after GO.
  advance(live->Engine, T0 + 3500ms - 1ns);
  // advance changes the tracks, so the check one nanosecond early has to come first. GO at 1 s
  // plus 2 s fade plus one 500 ms beat makes 3.5 s.
  EXPECT_EQ(live->Engine.Tracks[1].Active, 0);
  advance(live->Engine, T0 + 3500ms);
  EXPECT_EQ(live->Engine.Tracks[1].Active, 1);
}

TEST(Cues, GoWithSeveralBeatsPerStep) {
  auto live = cueRig(2000, 4);
  live->Engine.Cursor = 1;
  ASSERT_TRUE(command(live->Engine, "cue-go", T0));
  // Ticks every 40 ms, the last at 3960 ms, show that beats are counted across many calls and that
  // none of them steps the scene early.
  for (Duration at = 0ms; at < 4s; at += 40ms) advance(live->Engine, T0 + at);
  EXPECT_EQ(live->Engine.Tracks[1].Active, 0);
  advance(live->Engine, T0 + 4s);  // 2.5 s plus three further beats of 500 ms
  EXPECT_EQ(live->Engine.Tracks[1].Active, 1);
}

// Target 0 is the master and 1 the first group; 3 is past the two groups here. A level outside 0
// to 100 is refused, whereas a nudge has its result clamped (30 - 100 gives 0, 90 + 20 gives 100)
// but is refused for an amount such as -101.
TEST(Levels, LimitsAndTargets) {
  struct Case {
    int target;
    const char* cmd;
    int64_t from, want;
    const char* error;
  } cases[] = {
      {1, "level:50", 80, 50, nullptr},
      {1, "level:101", 80, 80, "밝기 범위를 확인하세요"},
      {1, "level:-1", 80, 80, "밝기 범위를 확인하세요"},
      {1, "level:abc", 80, 80, "밝기 범위를 확인하세요"},
      {1, "nudge:-100", 30, 0, nullptr},
      {1, "nudge:20", 90, 100, nullptr},
      {1, "nudge:-101", 30, 30, "밝기 범위를 확인하세요"},
      {0, "nudge:+5", 80, 85, nullptr},
      {3, "level:50", 80, 80, "밝기 대상을 확인하세요"},
  };
  for (const Case& c : cases) {
    auto live = test::liveWith(rigShow(2, 2));
    live->Engine.ActivePreset = 1;
    live->Engine.Master = c.from;
    live->Engine.Looks[0].Level = c.from;
    const uint64_t rev = live->Engine.Rev;
    auto r = changeLevel(live->Engine, c.target, c.cmd);
    const int64_t got = c.target == 0 ? live->Engine.Master : live->Engine.Looks[0].Level;
    EXPECT_EQ(got, c.want) << c.cmd;
    if (c.error) {
      expectError(r, c.error, c.cmd);
      EXPECT_EQ(live->Engine.Rev, rev);
    } else {
      EXPECT_TRUE(r) << c.cmd;
      EXPECT_EQ(live->Engine.Rev, rev + 1);
      // A changed group level no longer matches the recalled preset, so ActivePreset drops to 0;
      // the master is separate from it.
      EXPECT_EQ(live->Engine.ActivePreset, c.target == 0 ? 1 : 0) << c.cmd;
    }
  }
  auto live = test::liveWith(rigShow(2, 2));
  expectError(changeLevel(live->Engine, 0, "dim:5"), "밝기 대상을 확인하세요", "dim");
}

// To command, red, on and a five-digit colour are unknown commands, while the fx: prefix is enough
// to reach the look check. So fx:strobe fails with the same message on both paths, and on works
// only through applyLook.
TEST(Looks, CommandAndGroupRequestParseDifferently) {
  struct Case {
    const char* s;
    const char* viaCommand;  // error through command, or null
    const char* viaGroup;    // error through applyLook, or null
  } cases[] = {
      {"#FF8000", nullptr, nullptr},
      {"#ff8000", nullptr, nullptr},
      {"#fffff", "등록되지 않은 동작입니다", "색상 또는 효과 오류"},
      {"red", "등록되지 않은 동작입니다", "색상 또는 효과 오류"},
      {"fx:wave", nullptr, nullptr},
      {"fx:strobe", "색상 또는 효과 오류", "색상 또는 효과 오류"},
      {"on", "등록되지 않은 동작입니다", nullptr},
  };
  for (const Case& c : cases) {
    for (bool viaCommand : {true, false}) {
      auto live = test::liveWith(rigShow(2, 2));
      live->Engine.Looks[0].Muted = true;
      const Show before = live->Engine;
      auto r = viaCommand ? command(live->Engine, c.s, T0) : applyLook(live->Engine, 0, c.s, T0);
      const char* error = viaCommand ? c.viaCommand : c.viaGroup;
      if (error) {
        expectError(r, error, c.s);
        EXPECT_EQ(static_cast<const Show&>(live->Engine), before) << c.s;
      } else {
        EXPECT_TRUE(r) << c.s;
      }
    }
  }
}

TEST(Looks, ColourEffectAndUnmute) {
  auto live = test::liveWith(rigShow(2, 3));
  live->Engine.Black = true;
  live->Engine.Tracks[2].Duration = 1s;
  useTempo(live->Engine, 2).Running = true;
  live->Engine.ActivePreset = 1;
  ASSERT_TRUE(applyLook(live->Engine, 2, "#12AB34", T0 + 1s));
  const Look& l = live->Engine.Looks[1];
  EXPECT_EQ(l.Color, "#12AB34");
  EXPECT_EQ(l.FX, "none");
  EXPECT_EQ(live->Engine.Tracks[2].Start, T0 + 1s);
  EXPECT_EQ(live->Engine.Tracks[2].Duration, Duration{0});  // at once, without a fade
  EXPECT_FALSE(live->Engine.GroupTempos[1].Running);
  EXPECT_TRUE(live->Engine.Held[0]);  // only the target lights
  EXPECT_EQ(live->Engine.Active, 0);
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  // Each group has three channels from address 1, so group 2 holds 4 to 6 and channel 5 is its
  // green, the AB of the colour.
  EXPECT_EQ(frame(live->Engine, T0 + 1s).Frame[5], 0xab);

  // Switching a beat-locked effect keeps its step count.
  Playhead& p = live->Engine.Tracks[2];
  p.Beat = 500ms;
  p.BeatsPerStep = 1;
  p.Offset = 3;
  ASSERT_TRUE(applyLook(live->Engine, 2, "fx:chase", T0 + 2s));
  EXPECT_EQ(live->Engine.Looks[1].FX, "chase");
  EXPECT_EQ(p.Offset, 3);
  // The command came at 2 s, yet Start stays at 1 s: steps are counted from Start and Offset, so
  // moving either could make the effect jump.
  EXPECT_EQ(p.Start, T0 + 1s);
  ASSERT_TRUE(applyLook(live->Engine, 0, "fx:none", T0 + 3s));
  EXPECT_TRUE(live->Engine.Tracks[0].Fixed);
  EXPECT_EQ(liveFX(live->Engine), "none");

  live->Engine.Looks[0].Muted = true;
  ASSERT_TRUE(applyLook(live->Engine, 1, "on", T0));
  EXPECT_FALSE(live->Engine.Looks[0].Muted);
}

TEST(Commands, BlackoutToggleAndBookkeeping) {
  auto live = test::liveWith(rigShow(2, 3));
  live->Engine.Tempo.Running = true;
  live->Engine.ActivePreset = 1;
  const uint64_t rev = live->Engine.Rev;
  ASSERT_TRUE(command(live->Engine, "up", T0));
  ASSERT_TRUE(command(live->Engine, "down", T0));
  EXPECT_EQ(live->Engine.ActivePreset, 1);  // the master leaves the preset on stage
  EXPECT_TRUE(live->Engine.Tempo.Running);
  EXPECT_EQ(live->Engine.Rev, rev + 2);

  ASSERT_TRUE(command(live->Engine, "toggle", T0));
  EXPECT_TRUE(live->Engine.Black);
  EXPECT_FALSE(live->Engine.Tempo.Running);
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  ASSERT_TRUE(command(live->Engine, "toggle", T0));
  EXPECT_FALSE(live->Engine.Black);

  useTempo(live->Engine, 2).Running = true;
  ASSERT_TRUE(command(live->Engine, "black", T0));
  EXPECT_FALSE(live->Engine.GroupTempos[1].Running);
}

// While groups wait in Startup, toggle does more than lift the blackout: it also recalls preset 1.
TEST(Commands, ToggleInStartupBlackoutRecallsThePreset) {
  Show show = rigShow(2, 2);
  show.Presets = {Preset{"P", {look("#ff0000"), look("#ff0000")}, {Timing{}, Timing{}}}};
  auto live = test::liveWith(show);
  live->Engine.Black = true;
  live->Engine.Startup = {true, true};
  ASSERT_TRUE(command(live->Engine, "toggle", T0));
  EXPECT_FALSE(live->Engine.Black);
  EXPECT_EQ(live->Engine.ActivePreset, 1);
  EXPECT_EQ(live->Engine.Looks[1].Color, "#ff0000");
}

TEST(Commands, PickingASceneStopsItsStepping) {
  auto live = test::liveWith(rigShow(2, 3));
  ASSERT_TRUE(chooseTarget(live->Engine, 1));
  Tempo& t = useTempo(live->Engine, 1);
  t.Running = true;
  useTempo(live->Engine, 2).Running = true;
  // A bare number picks that scene for the chosen target, here group 1; 9 matches none of the
  // three scenes and ends as an unknown command.
  ASSERT_TRUE(command(live->Engine, "2", T0));
  EXPECT_FALSE(t.Running);
  EXPECT_TRUE(live->Engine.GroupTempos[1].Running);  // other groups step on
  EXPECT_EQ(live->Engine.Tracks[1].Active, 2);
  EXPECT_TRUE(live->Engine.Dirty);
  expectError(command(live->Engine, "9", T0), "등록되지 않은 동작입니다", "9");
}

// Darkening one group while the rig tempo runs must not stop the others, so the rig tempo is split
// into group tempos.
TEST(Commands, GroupBlackout) {
  auto live = test::liveWith(rigShow(3, 3));
  live->Engine.Tempo.Running = true;
  live->Engine.Tempo.BPM = 100;
  live->Engine.Tempo.Taps = 2;
  live->Engine.ActivePreset = 1;
  const uint64_t rev = live->Engine.Rev;
  ASSERT_TRUE(chooseTarget(live->Engine, 2));
  ASSERT_TRUE(blackoutGroup(live->Engine));
  EXPECT_TRUE(live->Engine.Held[1]);
  EXPECT_FALSE(live->Engine.Tempo.Running);
  // The rig tempo is handed to the lit groups, without its taps.
  EXPECT_TRUE(live->Engine.GroupTempos[0].Running);
  EXPECT_EQ(live->Engine.GroupTempos[0].BPM, 100);
  EXPECT_EQ(live->Engine.GroupTempos[0].Taps, 0);
  EXPECT_FALSE(live->Engine.GroupTempos[1].Running);
  EXPECT_TRUE(live->Engine.GroupTempos[2].Running);
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  EXPECT_EQ(live->Engine.Rev, rev);

  ASSERT_TRUE(chooseTarget(live->Engine, 1));
  ASSERT_TRUE(blackoutGroup(live->Engine));
  ASSERT_TRUE(chooseTarget(live->Engine, 3));
  ASSERT_TRUE(blackoutGroup(live->Engine));  // the last lit group
  // Held only describes a partly dark rig: once the last group goes dark, Black takes over and the
  // held flags and group tempos are cleared.
  EXPECT_TRUE(live->Engine.Black);
  for (int g = 0; g < 3; ++g) {
    EXPECT_FALSE(live->Engine.Held[g]);
    EXPECT_FALSE(live->Engine.GroupTempos[g].Running);
  }

  ASSERT_TRUE(chooseTarget(live->Engine, 0));
  expectError(blackoutGroup(live->Engine), "조명 그룹을 확인하세요", "rig");
}

TEST(Commands, ChooseTarget) {
  auto live = test::liveWith(rigShow(12, 1));
  live->Dock.Page = {2, 3, 4, 0, 5, 6, 7, 8};
  ASSERT_TRUE(pickTarget(live->Engine, live->Dock, 9));
  EXPECT_EQ(live->Engine.Target, 9);
  EXPECT_EQ(live->Dock.Tab, 4);
  // Choosing group 9 clears the first three pages, sets the fourth to 1 and leaves the last four
  // as they were.
  EXPECT_EQ(live->Dock.Page, (std::array<int, kTabs>{0, 0, 0, 1, 5, 6, 7, 8}));
  for (int bad : {13, -1}) {
    expectError(pickTarget(live->Engine, live->Dock, bad), "조명 그룹을 확인하세요",
                std::to_string(bad));
  }
  EXPECT_EQ(live->Engine.Target, 9);
}

}  // namespace
}  // namespace vedad
