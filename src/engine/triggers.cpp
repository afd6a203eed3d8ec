/*
 * Carries out action words and steps scenes in time with the tempos. triggerFor changes master,
 * darkness or a group's level, or hands over to goToScene, which captures the present light,
 * lights the target and starts a fade. advance gives the rig and then the groups to advanceTarget,
 * which counts the beats that have come due and triggers "next" when Remaining runs out. Both
 * paths therefore change scenes through the same code.
 */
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
  // Three digits at most, so n stays below 1000. A leading zero or a number above the scene count
  // gives 0, which the caller reports as an unknown action.
  if (action.empty() || action.size() > 3 || action[0] < '1' || action[0] > '9') return 0;
  std::size_t n = 0;
  for (char c : action) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n <= scenes ? static_cast<int>(n) : 0;
}

void clearHeld(Engine& engine) {
  engine.Held.fill(false);
}

Status fader(Engine& engine, std::string_view action) {
  // Anything not starting with "left" means group 2, so the caller must pass one of the four fader
  // words.
  const int group = action.starts_with("left") ? 1 : 2;
  if (engine.Looks.size() < static_cast<std::size_t>(group) ||
      engine.Groups.size() < static_cast<std::size_t>(group)) {
    return fail(fmt::format("그룹 {}이 없습니다", group));
  }
  const int delta = action.ends_with("down") ? -5 : 5;
  Look& look = engine.Looks[static_cast<std::size_t>(group - 1)];
  look.Level = std::clamp<int64_t>(look.Level + delta, 0, 100);
  Playhead& p = engine.Tracks[static_cast<std::size_t>(group)];
  p.Active = 0;
  // Ends a running fade, which would otherwise blend the new level with the captured one.
  p.Duration = Duration{0};
  clearScene(engine);
  return {};
}

Status goToScene(Engine& engine, int index, int scene, Instant now) {
  const Scene& sc = engine.Scenes[static_cast<std::size_t>(scene - 1)];
  if (index >= 1 && (static_cast<std::size_t>(index) > engine.Looks.size() ||
                     static_cast<std::size_t>(index) > sc.Looks.size())) {
    return fail(kUnknownAction);
  }
  // Captured before the release, so a dark group fades in from black.
  Playhead p;
  p.Active = scene;
  p.Start = now;
  p.Transition = now;
  p.Before = capture(engine, now);
  p.Duration = std::chrono::milliseconds(engine.Fade);
  release(engine, index);
  if (index >= 1) {
    const auto g = static_cast<std::size_t>(index - 1);
    engine.Looks[g] = sc.Looks[g];
    engine.Tracks[g + 1] = std::move(p);
    clearScene(engine);
  } else {
    engine.Looks = sc.Looks;
    // The group entries are what lamps() reads, so each needs the scene, the fade and the capture.
    for (Playhead& track : engine.Tracks) track = p;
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
    const int64_t a = engine.Tracks[static_cast<std::size_t>(index)].Active;
    // With three scenes, "next" goes from 3 to 1 and "prev" from 1 to 3. With no scene active, 0,
    // "next" gives 1 and "prev" gives the last.
    const int64_t scene = action == "next" ? ((a % n) + n) % n + 1
                                           : ((n + std::max<int64_t>(a, 1) - 2) % n + n) % n + 1;
    return goToScene(engine, index, static_cast<int>(scene), now);
  } else if (action == "black") {
    blackout(engine);
  } else if (action == "toggle") {
    // Start-up waits end when the toggle lights the rig; a toggle into darkness keeps them.
    if (engine.Black) engine.Startup.fill(false);
    engine.Black = !engine.Black;
    clearHeld(engine);
  } else if (action == "restore") {
    engine.Black = false;
    engine.Startup.fill(false);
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

void advance(Engine& engine, Instant now) {
  advanceTarget(engine, 0, now, now);
  const int groups = static_cast<int>(std::min<std::size_t>(engine.Groups.size(), kMaxGroups));
  for (int g = 1; g <= groups; ++g) {
    const Tempo& t = engine.GroupTempos[static_cast<std::size_t>(g - 1)];
    // Stopped tempos with taps are visited so that an old tap sequence expires. The others are
    // skipped, which also keeps useTempo from bringing unused ones to life.
    if (t.Running || t.Taps > 0) advanceTarget(engine, g, now, now);
  }
}

// now decides which beats are due, while stepTime becomes the start of the fade; tap passes a
// later now to count a beat early.
void advanceTarget(Engine& engine, int t, Instant now, Instant stepTime) {
  Tempo& tempo = useTempo(engine, t);
  if (tempo.Taps > 0 && now - tempo.LastTap > std::chrono::seconds(2)) tempo.clearTaps();
  if (!tempo.Running) return;
  if (engine.Scenes.size() < 2) {
    tempo.stop();
    return;
  }
  if (now < tempo.Next) return;
  const Duration beat = beatOf(tempo.BPM);
  // At 500 ms a beat and 1200 ms late, k is 2: three beats are counted and Next moves 1500 ms, to
  // 300 ms ahead, staying on the old beat grid.
  const int64_t k = (now - tempo.Next) / beat;
  tempo.Next += beat * (k + 1);
  tempo.Remaining -= static_cast<int>(k + 1);
  if (tempo.Remaining > 0) return;
  // However many beats were missed, one call makes one scene step. With 4 beats, 1 remaining and 3
  // counted, Remaining falls to -2 and restarts at 4 - 2 = 2.
  const int beats = std::max(tempo.Beats, 1);
  // Beats missed beyond the step come off the next one.
  tempo.Remaining = beats - static_cast<int>((-static_cast<int64_t>(tempo.Remaining)) % beats);
  if (!triggerFor(engine, t, "next", stepTime)) return;
  Playhead& p = engine.Tracks[static_cast<std::size_t>(t)];
  // Limits the fade to a quarter of the step: at 120 BPM and 4 beats a step lasts 2 s, so the fade
  // takes at most 500 ms.
  p.Duration = std::min(p.Duration, beat * beats / 4);
  if (t >= 1) {
    clearScene(engine);
  } else {
    // The shorter fade was set on entry 0 alone, so it is copied to the groups again.
    for (std::size_t i = 1; i < kTracks; ++i) engine.Tracks[i] = engine.Tracks[0];
    engine.Active = engine.Tracks[0].Active;
  }
  // Raises the revision for the dashboard without setting Dirty, so a timed step does not count as
  // an unsaved change.
  ++engine.Rev;
}

}  // namespace vedad
