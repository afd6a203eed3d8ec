/*
 * Turns commands, taps and beats of the music into timing for the engine's current target, where 0
 * is the rig and 1 upward a group. The three ways in are tempoCommand, tap and followMusic, and
 * liveFX decides which of two paths they take. With a live effect, syncFX re-anchors the playheads
 * and writes the speed into the looks. Without one, the target's own tempo takes the BPM, and its
 * Next and Remaining time the scene steps. Starting to step needs two saved scenes and calls
 * stopConflicts first, so the rig and a group do not step against each other.
 */
#include "engine/tempo.hpp"

#include <algorithm>
#include <cmath>

#include "engine/darkness.hpp"
#include "engine/numbers.hpp"
#include "engine/stopping.hpp"
#include "engine/triggers.hpp"

namespace vedad {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kTwoScenes = "씬을 두 개 이상 저장하세요";

// Group indexes (from 0) that target t covers: one group, or every group for the rig; only
// groups that have a look.
std::pair<std::size_t, std::size_t> groupsOf(const Engine& engine, int t) {
  // The smaller of the two counts bounds the range, so callers can index Looks with it unchecked.
  const std::size_t groups =
      std::min(static_cast<std::size_t>(groupCount(engine)), engine.Looks.size());
  if (t >= 1) {
    const auto g = static_cast<std::size_t>(t - 1);
    // A group without a look gives an empty range, so loops over it do nothing.
    return g < groups ? std::pair{g, g + 1} : std::pair{g, g};
  }
  return {0, groups};
}

// The group's look for a group target, the first group's for the rig.
const Look* firstLook(const Engine& engine, int t) {
  const auto g = static_cast<std::size_t>(t >= 1 ? t - 1 : 0);
  return g < engine.Looks.size() ? &engine.Looks[g] : nullptr;
}

// The tempo of intervals: the mean of those within 25 % of the upper median.
int tappedBPM(const std::vector<Duration>& intervals) {
  std::vector<Duration> sorted = intervals;
  std::sort(sorted.begin(), sorted.end());
  // With 500, 510 and 900 ms the median is 510, the 900 falls outside 382.5 to 637.5, and the mean
  // of 505 ms gives 119 BPM. The median itself passes the filter, so kept is at least 1; intervals
  // must not be empty.
  const int64_t m = sorted[sorted.size() / 2].count();
  int64_t kept = 0, sum = 0;
  for (Duration x : sorted) {
    if (3 * m <= 4 * x.count() && 4 * x.count() <= 5 * m) {
      ++kept;
      sum += x.count();
    }
  }
  return static_cast<int>(std::round(60e9 * static_cast<double>(kept) / static_cast<double>(sum)));
}

Status run(Engine& engine, Instant now) {
  const int t = engine.Target;
  engine.ActivePreset = 0;
  Tempo& tempo = useTempo(engine, t);
  // Run is a toggle: stopping needs no scenes, so this comes before the scene check.
  if (tempo.Running) {
    tempo.stop();
    return {};
  }
  if (engine.Scenes.size() < 2) return fail(kTwoScenes);
  stopConflicts(engine, t);
  release(engine, t);
  tempo.clearTaps();
  tempo.Running = true;
  tempo.Next = now + beatOf(tempo.BPM);
  tempo.Remaining = tempo.Beats;
  return {};
}

void nudge(Engine& engine, int d, Instant now) {
  const int t = engine.Target;
  Tempo& tempo = useTempo(engine, t);
  tempo.clearTaps();
  const Look* first = firstLook(engine, t);
  // An effect may go as slow as 1 BPM, scene stepping no slower than 30.
  if (first && !liveFX(engine).empty()) {
    syncFX(engine, static_cast<int>(std::clamp<int64_t>(first->Speed + d, 1, 240)), now, false);
    return;
  }
  tempo.BPM = std::clamp(tempo.BPM + d, 30, 240);
  if (tempo.Running) tempo.Next = now + beatOf(tempo.BPM);
}

Status setBPM(Engine& engine, std::string_view arg, Instant now) {
  auto n = wholeNumber(arg);
  if (!n || *n < 30 || *n > 240) return fail("BPM 범위 오류");
  const int bpm = static_cast<int>(*n);
  Tempo& tempo = useTempo(engine, engine.Target);
  tempo.clearTaps();
  if (!liveFX(engine).empty()) {
    syncFX(engine, bpm, now, false);
    return {};
  }
  tempo.BPM = bpm;
  if (tempo.Running) {
    tempo.Next = now + beatOf(bpm);
    // An explicit BPM restarts the whole count of beats to the next scene, while nudge restarts
    // just the current beat.
    tempo.Remaining = tempo.Beats;
  }
  return {};
}

void division(Engine& engine, Instant now) {
  const int t = engine.Target;
  Tempo& tempo = useTempo(engine, t);
  tempo.Beats *= 2;
  // The cycle is 1, 2, 4, 8 and back to 1, as 16 is over the limit.
  if (tempo.Beats > 8 || tempo.Beats < 1) tempo.Beats = 1;
  tempo.Remaining = tempo.Beats;
  const Look* first = firstLook(engine, t);
  // The speed stays; the call makes syncFX convert the playheads to the new step length.
  if (first && !liveFX(engine).empty()) syncFX(engine, static_cast<int>(first->Speed), now, false);
}

}  // namespace

Status tap(Engine& engine, Instant now) {
  const int t = engine.Target;
  Tempo& tempo = useTempo(engine, t);
  const bool none = tempo.LastTap == Instant{};
  const Duration a = now - tempo.LastTap;
  // A bounce leaves LastTap alone, so the next tap is still measured from the last accepted one.
  // Together with the 2 s limit this keeps tapped tempos within 30 to 240 BPM.
  if (!none && a < milliseconds(250)) return {};
  if (none || a > seconds(2)) tempo.clearTaps();
  if (tempo.Taps > 0) {
    tempo.Intervals.push_back(a);
    if (tempo.Intervals.size() > 7) tempo.Intervals.erase(tempo.Intervals.begin());
  }
  tempo.LastTap = now;
  tempo.Taps = std::min(tempo.Taps + 1, 4);
  if (tempo.Taps < 4) return {};

  const int bpm = tappedBPM(tempo.Intervals);
  if (!liveFX(engine).empty()) {
    syncFX(engine, bpm, now, true);
    return {};
  }
  if (engine.Scenes.size() < 2) return fail(kTwoScenes);
  // A blocked target remembers the tempo but does not start stepping.
  if (blockedTarget(engine, t)) {
    tempo.BPM = bpm;
    return {};
  }
  stopConflicts(engine, t);
  engine.ActivePreset = 0;
  const bool wasRunning = tempo.Running;
  if (wasRunning) {
    // A beat due within the next third of a beat is counted now, before the re-timing.
    advanceTarget(engine, t, now + beatOf(tempo.BPM) / 3, now);
  }
  tempo.BPM = bpm;
  if (!wasRunning) {
    tempo.Running = true;
    // A tempo already running keeps its Remaining, so re-timing does not lengthen the current
    // scene.
    tempo.Remaining = tempo.Beats;
  }
  tempo.Next = now + beatOf(bpm);
  return {};
}

std::string liveFX(const Engine& engine) {
  const int t = engine.Target;
  const Tempo& tempo = t >= 1 && t <= kMaxGroups
                           ? engine.GroupTempos[static_cast<std::size_t>(t - 1)]
                           : engine.Tempo;
  const Playhead& p = engine.Tracks[static_cast<std::size_t>(std::clamp(t, 0, kMaxGroups))];
  if (tempo.Running || p.Active != 0 || engine.Looks.empty()) return "";
  auto [from, to] = groupsOf(engine, t);
  if (from >= to) return "";
  const std::string& f = engine.Looks[from].FX;
  // "none" counts as an effect only when the playhead is marked Fixed, which switchTracer sets.
  if (f == "none" && !p.Fixed) return "";
  for (std::size_t g = from; g < to; ++g) {
    // The rig has a live effect only if its groups agree on one.
    if (engine.Looks[g].FX != f) return "";
  }
  return f;
}

void syncFX(Engine& engine, int bpm, Instant now, bool half) {
  const int t = engine.Target;
  const int beats = useTempo(engine, t).Beats;
  engine.ActivePreset = 0;
  bool speedChanged = false;
  auto [from, to] = groupsOf(engine, t);
  for (std::size_t g = from; g < to; ++g) {
    Playhead& p = engine.Tracks[g + 1];
    if (p.Beat.count() > 0) {
      // Start can lie after now, since followMusic passes the time of a beat already past; elapsed
      // time is then zero.
      Duration e = std::max(now - p.Start, Duration{0});
      if (half) e += p.Beat / 2;
      // With 500 ms beats, 1300 ms elapsed adds 2 beats, or 3 with half, as 1550 / 500 rounds
      // down.
      p.Offset += e / p.Beat;
      if (p.BeatsPerStep != beats && p.BeatsPerStep > 0) {
        // Offset counts beats, so it is rescaled to keep the step: 6 beats at 2 per step is step
        // 3, which becomes 12 beats at 4 per step.
        p.Offset = beats * (p.Offset / p.BeatsPerStep);
      }
    }
    p.Start = now;
    p.Beat = beatOf(bpm);
    p.BeatsPerStep = beats;
    useTempo(engine, static_cast<int>(g + 1)).Beats = beats;
    Look& look = engine.Looks[g];
    if (look.Speed != bpm) {
      look.Speed = bpm;
      speedChanged = true;
    }
  }
  // Re-anchoring at an unchanged speed reports no change, so repeated beats of the music stay
  // silent.
  if (speedChanged) engine.changed();
}

void switchTracer(Engine& engine, int t, bool fixed, Instant now) {
  Tempo& tempo = useTempo(engine, t);
  stopConflicts(engine, t);
  if (t <= 0) {
    engine.Tracks[0] = Playhead::fresh(now);
    engine.Tracks[0].Fixed = fixed;
  }
  bool keptLock = false;
  auto [from, to] = groupsOf(engine, t);
  for (std::size_t g = from; g < to; ++g) {
    const Playhead& old = engine.Tracks[g + 1];
    Playhead p = Playhead::fresh(now);
    p.Fixed = fixed;
    if (old.Beat.count() > 0) {
      p.Start = old.Start;
      p.Offset = old.Offset;
      p.Beat = old.Beat;
      p.BeatsPerStep = old.BeatsPerStep;
      // The first locked group's step length becomes the tempo's, so a later syncFX does not
      // rescale that group.
      if (!keptLock) tempo.Beats = old.BeatsPerStep;
      keptLock = true;
    }
    engine.Tracks[g + 1] = std::move(p);
    clearScene(engine);
  }
  if (keptLock && !tempo.Running) return;
  tempo.stop();
}

Status tempoCommand(Engine& engine, std::string_view s, Instant now) {
  if (s == "run") return run(engine, now);
  if (s == "tap") return tap(engine, now);
  if (s == "faster" || s == "slower") {
    nudge(engine, s == "faster" ? 1 : -1, now);
    return {};
  }
  if (s == "division") {
    division(engine, now);
    return {};
  }
  if (s.starts_with("bpm:")) return setBPM(engine, s.substr(4), now);
  return fail("등록되지 않은 동작입니다");
}

void followMusic(Engine& engine, const MusicBeat& beat, Instant now) {
  Music& m = engine.Music;
  m.BPM = beat.BPM;
  m.Confidence = beat.Confidence;
  m.LastBeat = beat.Beat;
  ++m.Beats;
  // Leads is decided anew on each beat, so any early return below hands the lead back.
  m.Leads = false;
  const int t = engine.Target;
  Tempo& tempo = useTempo(engine, t);
  // A tap sequence leads until its taps expire; a quiet break leaves the last tempo running.
  if (!m.On || beat.Confidence < kMusicConfident || beat.BPM < 30 || tempo.Taps > 0) return;
  m.Leads = true;
  const Look* first = firstLook(engine, t);
  const bool fx = first && !liveFX(engine).empty();
  const int current = fx ? static_cast<int>(first->Speed) : tempo.BPM;
  // Whole BPM as every tempo control gives it; a tempo between two steps does not flicker.
  int bpm = current;
  // At 120 BPM, a reading of 120.5 keeps 120 and 120.7 gives 121.
  if (std::abs(beat.BPM - current) > 0.6) bpm = static_cast<int>(std::lround(beat.BPM));
  bpm = std::clamp(bpm, 30, 240);
  const Duration period = beatOf(bpm);
  if (fx) {
    auto [from, to] = groupsOf(engine, t);
    bool aligned = from < to;
    for (std::size_t g = from; g < to && aligned; ++g) {
      const Playhead& p = engine.Tracks[g + 1];
      if (p.Beat != period) {
        aligned = false;
        break;
      }
      // The second modulo makes a negative remainder positive: a beat 10 ms before Start gives 490
      // of 500 ms, which the next line reads as 10 ms off. One group that is 20 ms or more off
      // re-syncs the whole range.
      const Duration off = ((beat.Beat - p.Start) % period + period) % period;
      aligned = std::min(off, period - off) < milliseconds(20);
    }
    if (!aligned) syncFX(engine, bpm, beat.Beat, true);
    return;
  }
  tempo.BPM = bpm;
  if (tempo.Running) {
    // The next step lands on a beat of the music.
    Instant next = beat.Beat + period;
    while (next <= now) next += period;
    tempo.Next = next;
  }
}

std::string tempoSource(const Engine& engine) {
  const int t = engine.Target;
  const Tempo& tempo = t >= 1 && t <= kMaxGroups
                           ? engine.GroupTempos[static_cast<std::size_t>(t - 1)]
                           : engine.Tempo;
  // Taps come first because Leads may still be set from the last beat before the tapping began.
  if (tempo.Taps > 0) return "tap";
  if (engine.Music.On && engine.Music.Leads) return "music";
  return "manual";
}

void setRigBeats(Engine& engine, int beats) {
  // The value is stored unchecked and Remaining is left alone, so the count under way goes on.
  engine.Tempo.Beats = beats;
}

}  // namespace vedad
