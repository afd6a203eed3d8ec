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

std::size_t groupCount(const Engine& engine) {
  return std::min<std::size_t>(
      {engine.Groups.size(), engine.Looks.size(), static_cast<std::size_t>(kMaxGroups)});
}

// Group indexes (from 0) that target t covers: one group, or every group for the rig.
std::pair<std::size_t, std::size_t> groupsOf(const Engine& engine, int t) {
  if (t >= 1) {
    const auto g = static_cast<std::size_t>(t - 1);
    return g < groupCount(engine) ? std::pair{g, g + 1} : std::pair{g, g};
  }
  return {0, groupCount(engine)};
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

Status run(Live& live, Instant now) {
  const int t = live.Engine.target;
  live.activePreset = 0;
  Tempo& tempo = tempoOf(live, t);
  if (tempo.Running) {
    tempo.stop();
    return {};
  }
  if (live.Engine.Scenes.size() < 2) return fail(kTwoScenes);
  stopConflicts(live, t);
  release(live.Engine, t);
  tempo.clearTaps();
  tempo.Running = true;
  tempo.next = now + beatOf(tempo.BPM);
  tempo.remaining = tempo.Beats;
  return {};
}

void nudge(Live& live, int d, Instant now) {
  const int t = live.Engine.target;
  Tempo& tempo = tempoOf(live, t);
  tempo.clearTaps();
  const Look* first = firstLook(live.Engine, t);
  if (first && !liveFX(live).empty()) {
    syncFX(live, static_cast<int>(std::clamp<int64_t>(first->Speed + d, 1, 240)), now, false);
    return;
  }
  tempo.BPM = std::clamp(tempo.BPM + d, 30, 240);
  if (tempo.Running) tempo.next = now + beatOf(tempo.BPM);
}

Status setBPM(Live& live, std::string_view arg, Instant now) {
  auto n = wholeNumber(arg);
  if (!n || *n < 30 || *n > 240) return fail("BPM 범위 오류");
  const int bpm = static_cast<int>(*n);
  Tempo& tempo = tempoOf(live, live.Engine.target);
  tempo.clearTaps();
  if (!liveFX(live).empty()) {
    syncFX(live, bpm, now, false);
    return {};
  }
  tempo.BPM = bpm;
  if (tempo.Running) {
    tempo.next = now + beatOf(bpm);
    tempo.remaining = tempo.Beats;
  }
  return {};
}

void division(Live& live, Instant now) {
  const int t = live.Engine.target;
  Tempo& tempo = tempoOf(live, t);
  tempo.Beats *= 2;
  if (tempo.Beats > 8 || tempo.Beats < 1) tempo.Beats = 1;
  tempo.remaining = tempo.Beats;
  const Look* first = firstLook(live.Engine, t);
  if (first && !liveFX(live).empty()) syncFX(live, static_cast<int>(first->Speed), now, false);
}

}  // namespace

Status tap(Live& live, Instant now) {
  const int t = live.Engine.target;
  Tempo& tempo = tempoOf(live, t);
  const bool none = tempo.lastTap == Instant{};
  const Duration a = now - tempo.lastTap;
  if (!none && a < milliseconds(250)) return {};
  if (none || a > seconds(2)) tempo.clearTaps();
  if (tempo.Taps > 0) {
    tempo.intervals.push_back(a);
    if (tempo.intervals.size() > 7) tempo.intervals.erase(tempo.intervals.begin());
  }
  tempo.lastTap = now;
  tempo.Taps = std::min(tempo.Taps + 1, 4);
  if (tempo.Taps < 4) return {};

  const int bpm = tappedBPM(tempo.intervals);
  if (!liveFX(live).empty()) {
    syncFX(live, bpm, now, true);
    return {};
  }
  if (live.Engine.Scenes.size() < 2) return fail(kTwoScenes);
  if (blockedTarget(live.Engine, t)) {
    tempo.BPM = bpm;
    return {};
  }
  stopConflicts(live, t);
  live.activePreset = 0;
  const bool wasRunning = tempo.Running;
  if (wasRunning) {
    // A beat due within the next third of a beat is counted now, before the re-timing.
    advanceTarget(live, t, now + beatOf(tempo.BPM) / 3, now);
  }
  tempo.BPM = bpm;
  if (!wasRunning) {
    tempo.Running = true;
    tempo.remaining = tempo.Beats;
  }
  tempo.next = now + beatOf(bpm);
  return {};
}

std::string liveFX(const Live& live) {
  const Engine& engine = live.Engine;
  const int t = engine.target;
  const Tempo& tempo =
      t >= 1 && t <= kMaxGroups ? live.groupTempos[static_cast<std::size_t>(t - 1)] : live.tempo;
  const playhead& p = engine.tracks[static_cast<std::size_t>(std::clamp(t, 0, kMaxGroups))];
  if (tempo.Running || p.active != 0 || engine.Looks.empty()) return "";
  auto [from, to] = groupsOf(engine, t);
  if (from >= to) return "";
  const std::string& f = engine.Looks[from].FX;
  if (f == "none" && !p.fixed) return "";
  for (std::size_t g = from; g < to; ++g) {
    if (engine.Looks[g].FX != f) return "";
  }
  return f;
}

void syncFX(Live& live, int bpm, Instant now, bool half) {
  Engine& engine = live.Engine;
  const int t = engine.target;
  const int beats = tempoOf(live, t).Beats;
  live.activePreset = 0;
  bool speedChanged = false;
  auto [from, to] = groupsOf(engine, t);
  for (std::size_t g = from; g < to; ++g) {
    playhead& p = engine.tracks[g + 1];
    if (p.beat.count() > 0) {
      Duration e = std::max(now - p.start, Duration{0});
      if (half) e += p.beat / 2;
      p.offset += e / p.beat;
      if (p.beatsPerStep != beats && p.beatsPerStep > 0) {
        p.offset = beats * (p.offset / p.beatsPerStep);
      }
    }
    p.start = now;
    p.beat = beatOf(bpm);
    p.beatsPerStep = beats;
    tempoOf(live, static_cast<int>(g + 1)).Beats = beats;
    Look& look = engine.Looks[g];
    if (look.Speed != bpm) {
      look.Speed = bpm;
      speedChanged = true;
    }
  }
  if (speedChanged) live.changed();
}

void switchTracer(Live& live, int t, bool fixed, Instant now) {
  Engine& engine = live.Engine;
  Tempo& tempo = tempoOf(live, t);
  stopConflicts(live, t);
  if (t <= 0) {
    engine.tracks[0] = playhead::fresh(now);
    engine.tracks[0].fixed = fixed;
  }
  bool keptLock = false;
  auto [from, to] = groupsOf(engine, t);
  for (std::size_t g = from; g < to; ++g) {
    const playhead& old = engine.tracks[g + 1];
    playhead p = playhead::fresh(now);
    p.fixed = fixed;
    if (old.beat.count() > 0) {
      p.start = old.start;
      p.offset = old.offset;
      p.beat = old.beat;
      p.beatsPerStep = old.beatsPerStep;
      if (!keptLock) tempo.Beats = old.beatsPerStep;
      keptLock = true;
    }
    engine.tracks[g + 1] = std::move(p);
    engine.tracks[0].active = 0;
    engine.Active = 0;
  }
  if (keptLock && !tempo.Running) return;
  tempo.stop();
}

Status tempoCommand(Live& live, std::string_view s, Instant now) {
  if (s == "run") return run(live, now);
  if (s == "tap") return tap(live, now);
  if (s == "faster" || s == "slower") {
    nudge(live, s == "faster" ? 1 : -1, now);
    return {};
  }
  if (s == "division") {
    division(live, now);
    return {};
  }
  if (s.starts_with("bpm:")) return setBPM(live, s.substr(4), now);
  return fail("등록되지 않은 동작입니다");
}

}  // namespace vedad
