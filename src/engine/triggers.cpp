#include "engine/triggers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/darkness.hpp"
#include "engine/lamps.hpp"
#include "engine/stopping.hpp"

namespace vedad {
namespace {

constexpr const char* kUnknownAction = "등록되지 않은 동작입니다";

// The scene number the action names: "1" to the number of scenes, exactly as written.
int sceneNumber(std::string_view action, std::size_t scenes) {
  if (action.empty() || action.size() > 3 || action[0] < '1' || action[0] > '9') return 0;
  std::size_t n = 0;
  for (char c : action) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n <= scenes ? static_cast<int>(n) : 0;
}

void clearHeld(Engine& engine) {
  engine.held.fill(false);
}

Status fader(Engine& engine, std::string_view action) {
  const int group = action.starts_with("left") ? 1 : 2;
  if (engine.Looks.size() < static_cast<std::size_t>(group) ||
      engine.Groups.size() < static_cast<std::size_t>(group)) {
    return fail(fmt::format("그룹 {}이 없습니다", group));
  }
  const int delta = action.ends_with("down") ? -5 : 5;
  Look& look = engine.Looks[static_cast<std::size_t>(group - 1)];
  look.Level = std::clamp<int64_t>(look.Level + delta, 0, 100);
  playhead& p = engine.tracks[static_cast<std::size_t>(group)];
  p.active = 0;
  p.duration = Duration{0};
  engine.tracks[0].active = 0;
  engine.Active = 0;
  return {};
}

Status goToScene(Engine& engine, int index, int scene, Instant now) {
  const Scene& sc = engine.Scenes[static_cast<std::size_t>(scene - 1)];
  if (index >= 1 && (static_cast<std::size_t>(index) > engine.Looks.size() ||
                     static_cast<std::size_t>(index) > sc.Looks.size())) {
    return fail(kUnknownAction);
  }
  // Captured before the release, so a dark group fades in from black.
  playhead p;
  p.active = scene;
  p.start = now;
  p.transition = now;
  p.before = capture(engine, now);
  p.duration = std::chrono::milliseconds(engine.Fade);
  release(engine, index);
  if (index >= 1) {
    const auto g = static_cast<std::size_t>(index - 1);
    engine.Looks[g] = sc.Looks[g];
    engine.tracks[g + 1] = std::move(p);
    engine.tracks[0].active = 0;
    engine.Active = 0;
  } else {
    engine.Looks = sc.Looks;
    for (playhead& track : engine.tracks) track = p;
    engine.Active = scene;
  }
  return {};
}

}  // namespace

Status triggerFor(Engine& engine, int index, std::string_view action, Instant now) {
  if (index < 0 || index > kMaxGroups) return fail(kUnknownAction);
  const auto scenes = engine.Scenes.size();
  if (action == "up") {
    engine.Master = std::min<int64_t>(engine.Master + 5, 100);
  } else if (action == "down") {
    engine.Master = std::max<int64_t>(engine.Master - 5, 0);
  } else if (action == "next" || action == "prev") {
    if (scenes == 0) return fail("저장된 씬이 없습니다");
    const auto n = static_cast<int64_t>(scenes);
    const int64_t a = engine.tracks[static_cast<std::size_t>(index)].active;
    const int64_t scene = action == "next" ? ((a % n) + n) % n + 1
                                           : ((n + std::max<int64_t>(a, 1) - 2) % n + n) % n + 1;
    return goToScene(engine, index, static_cast<int>(scene), now);
  } else if (action == "black") {
    engine.Black = true;
    clearHeld(engine);
  } else if (action == "toggle") {
    if (engine.Black) engine.startup.fill(false);
    engine.Black = !engine.Black;
    clearHeld(engine);
  } else if (action == "restore") {
    engine.Black = false;
    engine.startup.fill(false);
    clearHeld(engine);
  } else if (action == "leftup" || action == "leftdown" || action == "rightup" ||
             action == "rightdown") {
    return fader(engine, action);
  } else if (int scene = sceneNumber(action, scenes); scene > 0) {
    return goToScene(engine, index, scene, now);
  } else {
    return fail(kUnknownAction);
  }
  return {};
}

void advance(Live& live, Instant now) {
  advanceTarget(live, 0, now, now);
  const int groups = static_cast<int>(std::min<std::size_t>(live.Engine.Groups.size(), kMaxGroups));
  for (int g = 1; g <= groups; ++g) {
    const Tempo& t = live.groupTempos[static_cast<std::size_t>(g - 1)];
    if (t.Running || t.Taps > 0) advanceTarget(live, g, now, now);
  }
}

void advanceTarget(Live& live, int t, Instant now, Instant stepTime) {
  Tempo& tempo = tempoOf(live, t);
  Engine& engine = live.Engine;
  if (tempo.Taps > 0 && now - tempo.lastTap > std::chrono::seconds(2)) tempo.clearTaps();
  if (!tempo.Running) return;
  if (engine.Scenes.size() < 2) {
    tempo.stop();
    return;
  }
  if (now < tempo.next) return;
  const Duration beat = beatOf(tempo.BPM);
  const int64_t k = (now - tempo.next) / beat;
  tempo.next += beat * (k + 1);
  tempo.remaining -= static_cast<int>(k + 1);
  if (tempo.remaining > 0) return;
  const int beats = std::max(tempo.Beats, 1);
  // Beats missed beyond the step come off the next one.
  tempo.remaining = beats - static_cast<int>((-static_cast<int64_t>(tempo.remaining)) % beats);
  if (!triggerFor(engine, t, "next", stepTime)) return;
  playhead& p = engine.tracks[static_cast<std::size_t>(t)];
  p.duration = std::min(p.duration, beat * beats / 4);
  if (t >= 1) {
    engine.tracks[0].active = 0;
    engine.Active = 0;
  } else {
    for (std::size_t i = 1; i < kTracks; ++i) engine.tracks[i] = engine.tracks[0];
    engine.Active = engine.tracks[0].active;
  }
  ++live.Rev;
}

}  // namespace vedad
