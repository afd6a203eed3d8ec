/*
 * Turns operator command words into changes of the engine state. command sorts words by prefix or
 * exact match and hands them to the cue, level, look, tempo or preset code; what is left goes to
 * engineAction as a trigger. Target 0 means the whole rig and groups count from 1, so group t uses
 * index t - 1 in Looks, GroupTempos and Held but index t in Tracks. Manual changes to a group or
 * look clear ActivePreset, as the state no longer matches the recalled preset.
 */
#include "engine/commands.hpp"

#include <algorithm>

#include "engine/darkness.hpp"
#include "engine/lamps.hpp"
#include "engine/numbers.hpp"
#include "engine/presets.hpp"
#include "engine/stopping.hpp"
#include "engine/tempo.hpp"
#include "engine/triggers.hpp"

namespace vedad {
namespace {

bool isColor(std::string_view s) {
  // The length test comes first, so s[0] exists. "#ff8800" passes, "#f80" does not.
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool isEffect(std::string_view w) {
  return w == "none" || w == "pulse" || w == "wave" || w == "rainbow" || w == "chase";
}

Status engineAction(Engine& engine, std::string_view s, Instant now) {
  const int t = engine.Target;
  // Runs before anything else is touched, so a refused word leaves ActivePreset and the tempos
  // alone. Black is read after it and so reflects what the trigger did.
  if (auto r = triggerFor(engine, t, s, now); !r) return r;
  if (s != "up" && s != "down") engine.ActivePreset = 0;
  if (engine.Black) {
    stopTempos(engine);
  } else if (s == "next" || s == "prev" || (!s.empty() && s[0] >= '0' && s[0] <= '9')) {
    // Picking a scene by hand ends the stepping of that target.
    stopFor(engine, t);
  }
  engine.changed();
  return {};
}

Status runCue(Engine& engine, Instant now) {
  if (engine.Cursor < 0 || static_cast<std::size_t>(engine.Cursor) >= engine.Cues.size()) {
    return fail("마지막 큐입니다. 실행할 큐를 선택하세요");
  }
  const Cue cue = engine.Cues[static_cast<std::size_t>(engine.Cursor)];
  const auto fade = std::chrono::milliseconds(cue.Fade);
  std::vector<Lamp> before;
  // Captured before the recall replaces the looks; afterwards the starting point of the fade would
  // be lost.
  if (cue.Fade >= 1) before = capture(engine, now);
  if (auto r = recallPreset(engine, static_cast<int>(cue.Preset), now); !r) return r;
  if (cue.Fade >= 1) {
    for (int g = 1; g <= groupCount(engine); ++g) {
      Playhead& p = engine.Tracks[static_cast<std::size_t>(g)];
      p.Before = before;
      p.Transition = now;
      p.Duration = fade;
      Tempo& tempo = engine.GroupTempos[static_cast<std::size_t>(g - 1)];
      // With a 2000 ms fade and a beat of 500 ms, Next lies 2500 ms after now.
      if (tempo.Running) {
        // The first beat is counted one beat after the fade ends.
        tempo.Next = now + fade + beatOf(tempo.BPM);
        tempo.Remaining = tempo.Beats;
      }
    }
  }
  // Moves on only after a successful recall. Running index 2 of 3 cues sets Cursor to 3, the end
  // of the list, where another go is refused; LastCue is then 3, that cue's number counted from 1.
  engine.Cursor += 1;
  engine.LastCue = engine.Cursor;
  return {};
}

}  // namespace

Status command(Engine& engine, std::string_view s, Instant now) {
  const int t = engine.Target;
  if (s.starts_with("cue-")) return cueCommand(engine, s, now);
  if (s.starts_with("level:") || s.starts_with("nudge:")) return changeLevel(engine, t, s);
  if (s == "run" || s == "tap" || s == "faster" || s == "slower" || s == "division") {
    return tempoCommand(engine, s, now);
  }
  if (s == "toggle") {
    // In a blackout the toggle word brings the light back instead of acting as a trigger.
    if (engine.Black) return restore(engine, 0, now);
    return engineAction(engine, s, now);
  }
  if (s == "restore") return restore(engine, 0, now);
  if (s.starts_with("bpm:")) return tempoCommand(engine, s, now);
  if (s.starts_with("preset:")) {
    auto n = wholeNumber(s.substr(7));
    if (!n || *n < 1 || *n > static_cast<int64_t>(engine.Presets.size())) {
      return fail("저장된 프리셋을 확인하세요");
    }
    return recallPreset(engine, static_cast<int>(*n), now);
  }
  if (s.starts_with("fx:") || isColor(s)) return applyLook(engine, t, s, now);
  // The bare word "on" matches nothing above, so it arrives here and not in applyLook.
  return engineAction(engine, s, now);
}

Status cueCommand(Engine& engine, std::string_view s, Instant now) {
  const auto cues = static_cast<int>(engine.Cues.size());
  // Also guarantees that cues - 1 below is a valid index.
  if (cues == 0) return fail("앱에서 큐를 추가하세요");
  if (s == "cue-next") {
    // Stops at the last cue; only running a cue moves past it to the end position.
    if (engine.Cursor < cues - 1) engine.Cursor += 1;
  } else if (s == "cue-prev") {
    engine.Cursor = std::max(engine.Cursor - 1, 0);
  } else if (s == "cue-first") {
    engine.Cursor = 0;
  } else if (s == "cue-go") {
    return runCue(engine, now);
  } else if (s.starts_with("cue-load:")) {
    auto n = wholeNumber(s.substr(9));
    if (!n || *n < 1 || *n > cues) return fail("큐 번호를 확인하세요");
    engine.Cursor = static_cast<int>(*n) - 1;
  } else {
    return fail("큐 명령을 확인하세요");
  }
  return {};
}

Status changeLevel(Engine& engine, int t, std::string_view s) {
  const bool nudge = s.starts_with("nudge:");
  if (t < 0 || t > groupCount(engine) || static_cast<std::size_t>(t) > engine.Looks.size() ||
      !(nudge || s.starts_with("level:"))) {
    return fail("밝기 대상을 확인하세요");
  }
  auto n = wholeNumber(s.substr(s.find(':') + 1));
  // Checks the typed number for both words, so a nudge is at most 100 either way. A nudge of 20
  // from 90 is then clamped to 100, and one of -30 from 5 to 0.
  if (!n || *n < -100 || *n > 100) return fail("밝기 범위를 확인하세요");
  int64_t level = *n;
  if (nudge) {
    const int64_t base =
        t >= 1 ? engine.Looks[static_cast<std::size_t>(t - 1)].Level : engine.Master;
    level = std::clamp<int64_t>(base + level, 0, 100);
  }
  // Only "level:" with a negative number gets here below 0, since a nudge has been clamped.
  if (level < 0) return fail("밝기 범위를 확인하세요");
  if (t >= 1) {
    engine.Looks[static_cast<std::size_t>(t - 1)].Level = level;
    engine.ActivePreset = 0;
  } else {
    // The master is not part of the group looks changed above, and ActivePreset stays as it is.
    engine.Master = level;
  }
  engine.changed();
  return {};
}

Status applyLook(Engine& engine, int t, std::string_view s, Instant now) {
  const bool on = s == "on";
  const bool color = isColor(s);
  const bool effect = s.starts_with("fx:") && isEffect(s.substr(3));
  if (!on && !color && !effect) return fail("색상 또는 효과 오류");
  if (t < 0 || t > groupCount(engine) || static_cast<std::size_t>(t) > engine.Looks.size()) {
    return fail("조명 그룹을 확인하세요");
  }
  engine.ActivePreset = 0;
  release(engine, t);
  // Target 2 covers index 1 only; target 0 covers every look.
  const std::size_t from = t >= 1 ? static_cast<std::size_t>(t - 1) : 0;
  const std::size_t to = t >= 1 ? from + 1 : engine.Looks.size();
  for (std::size_t g = from; g < to; ++g) {
    Look& look = engine.Looks[g];
    if (on) {
      look.Muted = false;
    } else if (color) {
      look.Color = std::string(s);
      look.White = 0;
      look.FX = "none";
    } else {
      look.FX = std::string(s.substr(3));
    }
  }
  // A colour also ends stepping and restarts the playheads, for the rig including slot 0 of
  // Tracks. An effect leaves them to switchTracer.
  if (color) {
    stopFor(engine, t);
    if (t >= 1) {
      engine.Tracks[static_cast<std::size_t>(t)] = Playhead::fresh(now);
    } else {
      for (Playhead& p : engine.Tracks) p = Playhead::fresh(now);
    }
    clearScene(engine);
  } else if (effect) {
    switchTracer(engine, t, s == "fx:none", now);
  }
  engine.changed();
  return {};
}

Status blackoutGroup(Engine& engine) {
  const int t = engine.Target;
  if (t < 1 || t > groupCount(engine)) return fail("조명 그룹을 확인하세요");
  engine.ActivePreset = 0;
  if (engine.Tempo.Running) {
    // The other lit groups keep stepping together on copies of the rig tempo.
    if (!engine.Black) {
      // With 4 groups, target 2 and group 3 already held, groups 1 and 4 get copies. They must be
      // made before the rig tempo is stopped, or they would be copies of a stopped one.
      for (int g = 0; g < groupCount(engine); ++g) {
        if (g == t - 1 || engine.Held[static_cast<std::size_t>(g)]) continue;
        Tempo copy = engine.Tempo;
        copy.clearTaps();
        engine.GroupTempos[static_cast<std::size_t>(g)] = std::move(copy);
      }
    }
    engine.Tempo.stop();
  }
  useTempo(engine, t).stop();
  engine.Held[static_cast<std::size_t>(t - 1)] = true;
  // At least one group exists here, because the target check has passed, so the loop cannot report
  // all dark for an empty rig.
  bool all = true;
  for (int g = 0; g < groupCount(engine); ++g)
    all = all && engine.Held[static_cast<std::size_t>(g)];
  if (all) {
    blackoutRig(engine);
  }
  return {};
}

Status chooseTarget(Engine& engine, int a) {
  if (a < 0 || a > groupCount(engine)) return fail("조명 그룹을 확인하세요");
  engine.Target = a;
  // The group's tempo comes to life here, so that reading it later changes nothing.
  if (a >= 1) (void)useTempo(engine, a);
  return {};
}

int nextCue(const Engine& engine) {
  const auto cues = static_cast<int>(engine.Cues.size());
  // Cursor 0 gives 1; a Cursor equal to the cue count gives 0.
  return engine.Cursor >= 0 && engine.Cursor < cues ? engine.Cursor + 1 : 0;
}

void standbyCue(Engine& engine, int index) {
  // Stores index unchecked, so the caller keeps it between 0 and the cue count; runCue refuses
  // anything outside the list.
  engine.Cursor = index;
}

}  // namespace vedad
