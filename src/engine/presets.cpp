#include "engine/presets.hpp"

#include <algorithm>
#include <vector>

#include "engine/darkness.hpp"
#include "engine/stopping.hpp"

namespace vedad {
namespace {

constexpr const char* kAutoNeedsScenes = "씬 자동이 포함된 프리셋에는 씬이 두 개 이상 필요합니다";

std::size_t groupCount(const Engine& engine) {
  return std::min<std::size_t>(engine.Groups.size(), kMaxGroups);
}

bool autoBPM(const Preset& p, std::size_t i) {
  return i < p.Timing.size() && p.Timing[i].AutoBPM != 0;
}

}  // namespace

Status recallPreset(Live& live, int a, Instant now) {
  Engine& engine = live.Engine;
  if (a < 1 || static_cast<std::size_t>(a) > engine.Presets.size()) {
    return fail("저장된 프리셋을 확인하세요");
  }
  const Preset p = engine.Presets[static_cast<std::size_t>(a - 1)];
  if (engine.Scenes.size() < 2) {
    for (std::size_t i = 0; i < p.Timing.size(); ++i) {
      if (autoBPM(p, i)) return fail(kAutoNeedsScenes);
    }
  }
  stopAll(live);
  engine.Black = false;
  engine.held.fill(false);
  engine.startup.fill(false);
  engine.Active = 0;
  for (playhead& track : engine.tracks) track = playhead::fresh(now);
  for (std::size_t i = 0; i < p.Looks.size(); ++i) {
    applyPresetGroup(live, p, static_cast<int>(i), now);
  }
  live.activePreset = a;
  live.changed();
  return {};
}

void applyPresetGroup(Live& live, const Preset& p, int i, Instant now) {
  Engine& engine = live.Engine;
  const auto g = static_cast<std::size_t>(i);
  if (i < 0 || g >= p.Looks.size() || g >= p.Timing.size() || g >= engine.Looks.size() ||
      g >= kMaxGroups) {
    return;  // a validated show has one entry per group
  }
  const Look& look = p.Looks[g];
  const Timing& timing = p.Timing[g];
  engine.Looks[g] = look;
  Tempo& tempo = tempoOf(live, i + 1);
  tempo.Beats = timing.Beats < 2 ? 1 : static_cast<int>(timing.Beats);
  if (timing.AutoBPM > 0 && !look.Muted) {
    tempo.BPM = static_cast<int>(timing.AutoBPM);
    tempo.Running = true;
    tempo.next = now + beatOf(timing.AutoBPM);
    tempo.remaining = tempo.Beats;
    return;
  }
  if (timing.Beats >= 1 && look.Speed >= 1) {
    playhead& track = engine.tracks[g + 1];
    track.beat = beatOf(look.Speed);
    track.beatsPerStep = static_cast<int>(timing.Beats);
  }
}

Status restore(Live& live, int g, Instant now) {
  Engine& engine = live.Engine;
  const std::size_t groups = groupCount(engine);
  if (!engine.Presets.empty()) {
    bool everyone = groups > 0;
    for (std::size_t i = 0; i < groups; ++i) everyone = everyone && engine.startup[i];
    if (g == 0 && everyone) return recallPreset(live, 1, now);

    const Preset p = engine.Presets[0];
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < groups; ++i) {
      if (engine.startup[i] && (g == 0 || static_cast<int>(i) == g - 1)) waiting.push_back(i);
    }
    if (engine.Scenes.size() < 2) {
      for (std::size_t i : waiting) {
        if (autoBPM(p, i)) return fail(kAutoNeedsScenes);
      }
    }
    for (std::size_t i : waiting) {
      const int t = static_cast<int>(i) + 1;
      stopFor(live, t);
      engine.tracks[i + 1] = playhead::fresh(now);
      engine.tracks[0].active = 0;
      engine.Active = 0;
      applyPresetGroup(live, p, static_cast<int>(i), now);
    }
    if (!waiting.empty()) {
      live.activePreset = 0;
      live.changed();
    }
  }
  release(engine, g);
  return {};
}

}  // namespace vedad
