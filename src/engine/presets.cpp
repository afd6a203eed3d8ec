/*
 * Loads stored presets into the engine, whole or group by group. A recall first checks what can
 * fail, then stops the tempos, clears darkness and renews the playheads, and last fills in each
 * group's look and timing. The release from blackout uses the same per-group step for groups whose
 * Startup flag is set, and lights the target afterwards.
 */
#include "engine/presets.hpp"

#include <algorithm>
#include <vector>

#include "engine/darkness.hpp"
#include "engine/stopping.hpp"

namespace vedad {
namespace {

constexpr const char* kAutoNeedsScenes = "씬 자동이 포함된 프리셋에는 씬이 두 개 이상 필요합니다";

bool autoBPM(const Preset& p, std::size_t i) {
  return i < p.Timing.size() && p.Timing[i].AutoBPM != 0;
}

}  // namespace

Status recallPreset(Engine& engine, int a, Instant now) {
  if (a < 1 || static_cast<std::size_t>(a) > engine.Presets.size()) {
    return fail("저장된 프리셋을 확인하세요");
  }
  const Preset p = engine.Presets[static_cast<std::size_t>(a - 1)];
  // Checked before anything changes, so a refused recall leaves the engine as it was.
  if (engine.Scenes.size() < 2) {
    for (std::size_t i = 0; i < p.Timing.size(); ++i) {
      if (autoBPM(p, i)) return fail(kAutoNeedsScenes);
    }
  }
  stopTempos(engine);
  engine.Black = false;
  engine.Held.fill(false);
  engine.Startup.fill(false);
  engine.Active = 0;
  for (Playhead& track : engine.Tracks) track = Playhead::fresh(now);
  for (std::size_t i = 0; i < p.Looks.size(); ++i) {
    applyPresetGroup(engine, p, static_cast<int>(i), now);
  }
  engine.ActivePreset = a;
  engine.changed();
  return {};
}

void applyPresetGroup(Engine& engine, const Preset& p, int i, Instant now) {
  const auto g = static_cast<std::size_t>(i);
  if (i < 0 || g >= p.Looks.size() || g >= p.Timing.size() || g >= engine.Looks.size() ||
      g >= kMaxGroups) {
    return;  // a validated show has one entry per group
  }
  const Look& look = p.Looks[g];
  const Timing& timing = p.Timing[g];
  engine.Looks[g] = look;
  Tempo& tempo = useTempo(engine, i + 1);
  tempo.Beats = timing.Beats < 2 ? 1 : static_cast<int>(timing.Beats);
  // Scene stepping takes precedence over a beat lock, but a muted group falls through to the lock.
  // At 120 BPM and 4 beats, Next is 0.5 s away and the first scene step comes after 2 s.
  if (timing.AutoBPM > 0 && !look.Muted) {
    tempo.BPM = static_cast<int>(timing.AutoBPM);
    tempo.Running = true;
    tempo.Next = now + beatOf(timing.AutoBPM);
    tempo.Remaining = tempo.Beats;
    return;
  }
  // A Speed of at least 1 also keeps beatOf from dividing by zero.
  if (timing.Beats >= 1 && look.Speed >= 1) {
    Playhead& track = engine.Tracks[g + 1];
    track.Beat = beatOf(look.Speed);
    track.BeatsPerStep = static_cast<int>(timing.Beats);
  }
}

Status restore(Engine& engine, int g, Instant now) {
  const auto groups = static_cast<std::size_t>(groupCount(engine));
  if (!engine.Presets.empty()) {
    // A show without groups must not count as waiting.
    bool everyone = groups > 0;
    for (std::size_t i = 0; i < groups; ++i) everyone = everyone && engine.Startup[i];
    if (g == 0 && everyone) return recallPreset(engine, 1, now);

    const Preset p = engine.Presets[0];
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < groups; ++i) {
      if (engine.Startup[i] && (g == 0 || static_cast<int>(i) == g - 1)) waiting.push_back(i);
    }
    if (engine.Scenes.size() < 2) {
      for (std::size_t i : waiting) {
        if (autoBPM(p, i)) return fail(kAutoNeedsScenes);
      }
    }
    for (std::size_t i : waiting) {
      const int t = static_cast<int>(i) + 1;
      // Must come before applyPresetGroup, which may set this tempo running. It stops the rig's
      // tempo as well.
      stopFor(engine, t);
      engine.Tracks[i + 1] = Playhead::fresh(now);
      clearScene(engine);
      applyPresetGroup(engine, p, static_cast<int>(i), now);
    }
    if (!waiting.empty()) {
      engine.ActivePreset = 0;
      engine.changed();
    }
  }
  // Comes last because it clears the Startup flags read above; a failed check returns earlier and
  // leaves the target dark.
  release(engine, g);
  return {};
}

}  // namespace vedad
