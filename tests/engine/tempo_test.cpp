/*
 * Feeds taps, commands and music beats to the tempo code at instants counted from T0, so no test
 * waits on a clock. A typical test builds a Live record from a rigShow, sets targets, tempos and
 * playheads by hand, makes its calls and reads the engine's state back. The same input can take
 * two paths: with a live effect it retimes the looks and playheads, otherwise it changes a Tempo
 * that steps through scenes. Target 0 is the whole rig, with Engine.Tempo and Tracks[0]; target g
 * is one group, with GroupTempos[g-1], Looks[g-1] and Tracks[g].
 */
#include "engine/tempo.hpp"

#include <gtest/gtest.h>

#include "engine/lamps.hpp"
#include "engine/stopping.hpp"
#include "engine/triggers.hpp"
#include "rig.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using test::rigShow;
using test::T0;

// Taps the current target at each instant (ms after T0); returns the last result.
Status tapAt(Engine& live, std::initializer_list<int> ms) {
  // Each result replaces the one before, so a caller that must see an earlier tap refused has to
  // call tap itself.
  Status r;
  for (int m : ms) r = tap(live, T0 + std::chrono::milliseconds(m));
  return r;
}

// The tempo is the mean of the kept intervals, not their median. In the last case 480 is still
// among the seven: 2880 / 7 = 411.4 ms, or 145.8 BPM, rounded to 146; a median would give 150. A
// dropped interval stays out of the mean: 500, 500, 500 and 1000 would give 96 instead of 120. An
// ignored tap is no starting point either, as the next interval runs from the tap at 0.
TEST(Tap, SequencesTakeTheirTempo) {
  struct Case {
    const char* what;
    std::vector<int> taps;
    // The count stops at 4: the nine taps of "the last seven count" still leave Taps at 4.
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
    // A new Tempo has 120, which some of the cases also reach by tapping; 100 shows whether the
    // taps changed it.
    live->Engine.Tempo.BPM = 100;
    for (int m : c.taps)
      ASSERT_TRUE(tap(live->Engine, T0 + std::chrono::milliseconds(m))) << c.what;
    EXPECT_EQ(live->Engine.Tempo.Taps, c.taps_) << c.what;
    EXPECT_EQ(live->Engine.Tempo.BPM, c.bpm) << c.what;
    EXPECT_LE(live->Engine.Tempo.Intervals.size(), 7u);
  }
}

// The fourth tap is itself a beat, so the next one is due one interval later, at 1500 + 500 ms.
TEST(Tap, StartsSteppingAtTheTap) {
  auto live = test::liveWith(rigShow(2, 3));
  // Both this preset and the running group tempo must be gone once the rig starts stepping.
  live->Engine.ActivePreset = 2;
  useTempo(live->Engine, 1).Running = true;
  ASSERT_TRUE(tapAt(live->Engine, {0, 500, 1000, 1500}));
  EXPECT_TRUE(live->Engine.Tempo.Running);
  EXPECT_EQ(live->Engine.Tempo.Next, T0 + 2s);
  EXPECT_EQ(live->Engine.Tempo.Remaining, 1);
  EXPECT_FALSE(live->Engine.GroupTempos[0].Running);  // the rig excludes the groups
  EXPECT_EQ(live->Engine.ActivePreset, 0);

  // A group tap stops the rig tempo.
  live->Engine.Target = 2;
  ASSERT_TRUE(tapAt(live->Engine, {3000, 3500, 4000, 4500}));
  EXPECT_FALSE(live->Engine.Tempo.Running);
  EXPECT_TRUE(live->Engine.GroupTempos[1].Running);
}

TEST(Tap, WhileRunningCountsABeatDueWithinAThird) {
  auto live = test::liveWith(rigShow(2, 3));
  Tempo& t = live->Engine.Tempo;
  t.Running = true;
  t.Beats = 1;
  // With one beat remaining, the next beat is the one that steps, so counting it at the tap moves
  // the rig from scene 1 to scene 2.
  t.Remaining = 1;
  t.Next = T0 + 1600ms;  // due 100 ms after the fourth tap, within a third of 500 ms
  ASSERT_TRUE(tapAt(live->Engine, {0, 500, 1000, 1500}));
  EXPECT_EQ(live->Engine.Active, 2);  // the step ran at the tap
  EXPECT_EQ(live->Engine.Tracks[1].Start, T0 + 1500ms);
  // The following beat is counted from the tap, not from the 1600 ms that was planned; otherwise
  // the steps would stay 100 ms behind the hand.
  EXPECT_EQ(t.Next, T0 + 2s);
  EXPECT_EQ(t.BPM, 120);
}

TEST(Tap, DarkTargetAndTooFewScenes) {
  auto dark = test::liveWith(rigShow(2, 3));
  dark->Engine.Black = true;
  ASSERT_TRUE(tapAt(dark->Engine, {0, 500, 1000, 1400}));
  // The intervals 500, 500 and 400 ms have a mean of 466.7 ms, which is 128.6 BPM. A dark target
  // takes this tempo but does not start stepping.
  EXPECT_EQ(dark->Engine.Tempo.BPM, 129);
  EXPECT_FALSE(dark->Engine.Tempo.Running);

  auto few = test::liveWith(rigShow(2, 1));
  // Three taps give no tempo yet, so they pass even with a single scene; the refusal comes with
  // the fourth, which would start the stepping.
  ASSERT_TRUE(tapAt(few->Engine, {0, 500, 1000}));
  auto r = tap(few->Engine, T0 + 1500ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "씬을 두 개 이상 저장하세요");
  EXPECT_EQ(few->Engine.Tempo.Taps, 4);  // the tap itself was recorded
  EXPECT_EQ(few->Engine.Tempo.Intervals.size(), 3u);
  EXPECT_FALSE(few->Engine.Tempo.Running);
}

TEST(Tap, LiveEffectTakesTheTempo) {
  Show show = rigShow(2, 1);  // the scene count does not matter here
  for (auto& l : show.Looks) l.FX = "wave";
  // A look's effect counts as live only while no scene is shown; with a scene active the taps
  // would go to the scene tempo and be refused for lack of scenes.
  show.Active = 0;
  auto live = test::liveWith(show);
  const uint64_t rev = live->Engine.Rev;
  ASSERT_TRUE(tapAt(live->Engine, {0, 500, 1000, 1500}));
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(live->Engine.Looks[g].Speed, 120);
    EXPECT_EQ(live->Engine.Tracks[g + 1].Beat, 500ms);
    EXPECT_EQ(live->Engine.Tracks[g + 1].BeatsPerStep, 1);
    EXPECT_EQ(live->Engine.Tracks[g + 1].Start, T0 + 1500ms);
  }
  EXPECT_FALSE(live->Engine.Tempo.Running);
  // Four taps and two changed groups raise Rev by one in all.
  EXPECT_EQ(live->Engine.Rev, rev + 1);
  EXPECT_TRUE(live->Engine.Dirty);
}

TEST(LiveFX, OnlyWithoutSceneOrStepping) {
  struct Case {
    const char* what;
    std::vector<std::string> fx;
    int target, active;
    // fixed tells a "none" that was chosen from one the looks merely happen to share. Only the
    // chosen one is reported; otherwise the answer is an empty string, meaning no live effect.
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
    live->Engine.Target = c.target;
    // The scene, the fixed mark and the running tempo are set for the target alone, after liveWith
    // has reset the playheads.
    live->Engine.Tracks[static_cast<std::size_t>(c.target)].Active = c.active;
    live->Engine.Tracks[static_cast<std::size_t>(c.target)].Fixed = c.fixed;
    useTempo(live->Engine, c.target).Running = c.running;
    EXPECT_EQ(liveFX(live->Engine), c.want) << c.what;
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
    live->Engine.Target = 1;
    Playhead& p = live->Engine.Tracks[1];
    p.Beat = 500ms;
    p.BeatsPerStep = 1;
    // Only the tempo gets the new division here. The playhead keeps its old BeatsPerStep until
    // syncFX, which needs it to turn the beats so far into steps.
    useTempo(live->Engine, 1).Beats = c.beats;
    // Start moves to the given instant, so the beats already run must go into Offset or the effect
    // would jump back to its first step. At 1200 ms 2.4 beats have passed: 2 whole ones, and also
    // 2 when rounded. At 1300 ms the 2.6 beats round to 3.
    syncFX(live->Engine, 90, T0 + c.at, c.half);
    EXPECT_EQ(p.Offset, c.wantOffset) << c.at.count() << c.half;
    EXPECT_EQ(p.Start, T0 + c.at);
    // 60 s / 90 in nanoseconds, with the fraction cut off.
    EXPECT_EQ(p.Beat, Duration(666666666));
    EXPECT_EQ(p.BeatsPerStep, c.beats);
    EXPECT_EQ(live->Engine.Looks[0].Speed, 90);
  }
}

TEST(SwitchTracer, BeatLockSurvivesTheChange) {
  Show show = rigShow(2, 2);
  auto live = test::liveWith(show);
  live->Engine.Target = 1;
  Playhead& p = live->Engine.Tracks[1];
  p.Beat = 500ms;
  p.BeatsPerStep = 2;
  p.Offset = 6;
  p.Active = 2;
  p.Duration = 1s;
  useTempo(live->Engine, 1).Taps = 2;
  live->Engine.Tempo.Running = true;
  // A playhead locked to a beat keeps its start, offset and beat, so the effect runs on without a
  // jump. The scene and the fade are dropped, and the rig tempo stops because a group now goes its
  // own way.
  switchTracer(live->Engine, 1, false, T0 + 3s);
  EXPECT_EQ(p.Start, T0);
  EXPECT_EQ(p.Offset, 6);
  EXPECT_EQ(p.Beat, 500ms);
  EXPECT_EQ(p.Active, 0);
  EXPECT_EQ(p.Duration, Duration{0});
  // The playhead's two beats per step pass to the group's tempo, so a later sync does not change
  // the division.
  EXPECT_EQ(live->Engine.GroupTempos[0].Beats, 2);
  EXPECT_EQ(live->Engine.GroupTempos[0].Taps, 2);  // tapping can go on
  EXPECT_FALSE(live->Engine.Tempo.Running);
  EXPECT_EQ(live->Engine.Active, 0);

  // Without a lock the tempo stops and the Playhead starts over.
  switchTracer(live->Engine, 2, true, T0 + 3s);
  EXPECT_EQ(live->Engine.Tracks[2].Start, T0 + 3s);
  EXPECT_TRUE(live->Engine.Tracks[2].Fixed);
  // The true passed to switchTracer set Fixed, which is why liveFX reports "none" here and not an
  // empty string.
  live->Engine.Looks[1].FX = "none";
  live->Engine.Target = 2;
  EXPECT_EQ(liveFX(live->Engine), "none");
}

// A nudge stops at the limits of 30 and 240 and still succeeds, while a typed value outside them
// is refused. The division doubles from 1 to 2 and 2 to 4, and goes from 8 back to 1.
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
    live->Engine.Tempo.BPM = c.bpm;
    live->Engine.Tempo.Beats = c.beats;
    auto r = tempoCommand(live->Engine, c.command, T0);
    if (c.error) {
      ASSERT_FALSE(r) << c.command;
      EXPECT_EQ(r.error().text(), c.error);
    } else {
      ASSERT_TRUE(r) << c.command;
    }
    // Checked after a refusal too: it must leave both values as they were.
    EXPECT_EQ(live->Engine.Tempo.BPM, c.wantBPM) << c.command;
    EXPECT_EQ(live->Engine.Tempo.Beats, c.wantBeats) << c.command;
  }
}

TEST(TempoCommands, RunAndRetiming) {
  auto live = test::liveWith(rigShow(2, 2));
  live->Engine.Target = 1;
  // Running a group under a blackout lights only that group; the darkness of the other one turns
  // into a hold.
  live->Engine.Black = true;
  live->Engine.ActivePreset = 1;
  live->Engine.Tempo.Running = true;
  ASSERT_TRUE(tempoCommand(live->Engine, "run", T0));
  Tempo& t = live->Engine.GroupTempos[0];
  EXPECT_TRUE(t.Running);
  EXPECT_EQ(t.Next, T0 + 500ms);
  EXPECT_EQ(t.Remaining, 1);
  EXPECT_FALSE(live->Engine.Tempo.Running);
  EXPECT_FALSE(live->Engine.Held[0]);  // the target lights
  EXPECT_TRUE(live->Engine.Held[1]);
  EXPECT_EQ(live->Engine.ActivePreset, 0);

  // Typing a BPM starts the count of beats again, so Remaining goes from 1 to the full 4. The
  // nudge below keeps its 3. Both put the next beat one new beat after the command: 100 + 1000 ms
  // for 60 BPM.
  t.Beats = 4;
  ASSERT_TRUE(tempoCommand(live->Engine, "bpm:60", T0 + 100ms));
  EXPECT_EQ(t.Next, T0 + 1100ms);
  EXPECT_EQ(t.Remaining, 4);
  t.Remaining = 3;
  ASSERT_TRUE(tempoCommand(live->Engine, "faster", T0 + 200ms));
  EXPECT_EQ(t.BPM, 61);
  EXPECT_EQ(t.Next, T0 + 200ms + beatOf(61));
  EXPECT_EQ(t.Remaining, 3);

  ASSERT_TRUE(tempoCommand(live->Engine, "run", T0 + 300ms));
  EXPECT_FALSE(t.Running);

  auto few = test::liveWith(rigShow(2, 1));
  // The preset is cleared before the scenes are counted, so even a refused run changes this.
  few->Engine.ActivePreset = 1;
  auto r = tempoCommand(few->Engine, "run", T0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "씬을 두 개 이상 저장하세요");
  EXPECT_EQ(few->Engine.ActivePreset, 0);  // made none before the refusal
  EXPECT_FALSE(few->Engine.Tempo.Running);
}

TEST(TempoCommands, LiveEffectSpeed) {
  Show show = rigShow(2, 2);
  show.Active = 0;
  for (auto& l : show.Looks) l.FX = "chase";
  // Effects go down to a speed of 1, far below the tempo's limit of 30. The command still locks
  // the playhead to a beat, here of 60 s.
  show.Looks[0].Speed = 1;
  show.Looks[1].Speed = 1;
  auto live = test::liveWith(show);
  ASSERT_TRUE(tempoCommand(live->Engine, "slower", T0));
  EXPECT_EQ(live->Engine.Looks[0].Speed, 1);
  EXPECT_EQ(live->Engine.Tracks[1].Beat, 60s);
  EXPECT_EQ(live->Engine.Tempo.BPM, 120);  // the tempo itself is untouched

  ASSERT_TRUE(tempoCommand(live->Engine, "bpm:90", T0));
  EXPECT_EQ(live->Engine.Looks[1].Speed, 90);
  ASSERT_TRUE(tempoCommand(live->Engine, "division", T0));
  EXPECT_EQ(live->Engine.Tracks[2].BeatsPerStep, 2);
  // The division also reaches the group's own tempo, where syncFX reads it when that group is the
  // target.
  EXPECT_EQ(live->Engine.GroupTempos[1].Beats, 2);
}

}  // namespace
}  // namespace vedad

namespace vedad {
namespace {

using namespace std::chrono_literals;
using test::rigShow;
using test::T0;

MusicBeat beatAt(double bpm, Instant at, double confidence = 0.9) {
  return MusicBeat{.BPM = bpm, .Beat = at, .Confidence = confidence};
}

TEST(Music, StepsScenesOnTheMusicsBeatWhileConfident) {
  struct Case {
    const char* what;
    bool on;
    double bpm, confidence;
    int expected;  // the rig's BPM afterwards (100 untouched)
    const char* source;
  } cases[] = {
      {"on and confident", true, 127.6, 0.9, 128, "music"},
      {"off", false, 127.6, 0.9, 100, "manual"},
      {"a quiet break leaves the last tempo", true, 127.6, 0.2, 100, "manual"},
      {"within the tempo range", true, 300, 0.9, 240, "music"},
      {"a step of less than a beat per minute does not flicker", true, 100.5, 0.9, 100, "music"},
  };
  for (const Case& c : cases) {
    auto live = test::liveWith(rigShow(2, 3));
    Engine& e = live->Engine;
    e.Tempo.BPM = 100;
    e.Tempo.Running = true;
    e.Tempo.Next = T0 + 600ms;
    e.Music.On = c.on;
    followMusic(e, beatAt(c.bpm, T0 - 100ms, c.confidence), T0);
    EXPECT_EQ(e.Tempo.BPM, c.expected) << c.what;
    EXPECT_EQ(tempoSource(e), c.source) << c.what;
    // The beat is counted even when following is off or the confidence is too low to act on.
    EXPECT_EQ(e.Music.Beats, 1) << c.what;
    // A step follows on the music's beat: one beat after the beat that fell.
    if (std::string(c.source) == "music") {
      // At 128 BPM a beat lasts 468.75 ms, so the next one is due at T0 + 368.75 ms and no longer
      // at the 600 ms set above.
      EXPECT_EQ(e.Tempo.Next, T0 - 100ms + beatOf(c.expected)) << c.what;
    }
  }
}

TEST(Music, ATapTakesOverUntilItsTapsExpire) {
  auto live = test::liveWith(rigShow(2, 3));
  Engine& e = live->Engine;
  e.Music.On = true;
  followMusic(e, beatAt(126, T0), T0);
  ASSERT_EQ(e.Tempo.BPM, 126);
  // Four taps at 100 BPM: the tap leads, and the music's next beats leave it.
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(tap(e, T0 + k * 600ms));
  EXPECT_EQ(e.Tempo.BPM, 100);
  EXPECT_EQ(tempoSource(e), "tap");
  followMusic(e, beatAt(126, T0 + 2s), T0 + 2s);
  EXPECT_EQ(e.Tempo.BPM, 100);
  // 2 s after the last tap the taps expire and the music leads again.
  vedad::advance(e, T0 + 3900ms);
  // The last tap fell at 1800 ms, so the advance at 3900 ms came 2100 ms later, just past the
  // limit.
  followMusic(e, beatAt(126, T0 + 4s), T0 + 4s);
  EXPECT_EQ(e.Tempo.BPM, 126);
  EXPECT_EQ(tempoSource(e), "music");
}

TEST(Music, LocksTheLiveEffectToTheBeat) {
  Show show = rigShow(2, 3);
  for (auto& l : show.Looks) l.FX = "wave";
  show.Active = 0;
  auto live = test::liveWith(show);
  Engine& e = live->Engine;
  e.Music.On = true;
  for (auto& p : e.Tracks) p.Active = 0;
  ASSERT_EQ(liveFX(e), "wave");
  // The beat is reported 100 ms after it fell. Start must take the beat's own instant, or the
  // effect would lag by that delay.
  followMusic(e, beatAt(124.2, T0), T0 + 100ms);
  for (std::size_t g = 0; g < 2; ++g) {
    EXPECT_EQ(e.Looks[g].Speed, 124);
    EXPECT_EQ(e.Tracks[g + 1].Beat, beatOf(124));
    EXPECT_EQ(e.Tracks[g + 1].Start, T0);  // the effect's phase sits on the music's beat
  }
  // The next beat on time changes nothing; a beat 50 ms late moves the phase onto it.
  const uint64_t rev = e.Rev;
  followMusic(e, beatAt(124.2, T0 + beatOf(124)), T0 + beatOf(124) + 100ms);
  EXPECT_EQ(e.Tracks[1].Start, T0);
  EXPECT_EQ(e.Rev, rev);
  const Instant late = T0 + 2 * beatOf(124) + 50ms;
  followMusic(e, beatAt(124.2, late), late + 100ms);
  EXPECT_EQ(e.Tracks[1].Start, late);
  // About 2.1 beats lie between the old start and the late beat, so two go into Offset and the
  // wave keeps its place.
  EXPECT_EQ(e.Tracks[1].Offset, 2);  // the step count runs on
}

}  // namespace
}  // namespace vedad
