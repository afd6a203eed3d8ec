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

int groupCount(const Engine& engine) {
  return static_cast<int>(std::min<std::size_t>(engine.Groups.size(), kMaxGroups));
}

bool isColor(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool isEffect(std::string_view w) {
  return w == "none" || w == "pulse" || w == "wave" || w == "rainbow" || w == "chase";
}

Status engineAction(Live& live, std::string_view s, Instant now) {
  const int t = live.Engine.target;
  if (auto r = triggerFor(live.Engine, t, s, now); !r) return r;
  if (s != "up" && s != "down") live.activePreset = 0;
  if (live.Engine.Black) {
    stopAll(live);
  } else if (s == "next" || s == "prev" || (!s.empty() && s[0] >= '0' && s[0] <= '9')) {
    // Picking a scene by hand ends the stepping of that target.
    stopFor(live, t);
  }
  live.changed();
  return {};
}

Status runCue(Live& live, Instant now) {
  Engine& engine = live.Engine;
  if (live.cursor < 0 || static_cast<std::size_t>(live.cursor) >= engine.Cues.size()) {
    return fail("마지막 큐입니다. 실행할 큐를 선택하세요");
  }
  const Cue cue = engine.Cues[static_cast<std::size_t>(live.cursor)];
  const auto fade = std::chrono::milliseconds(cue.Fade);
  std::vector<Lamp> before;
  if (cue.Fade >= 1) before = capture(engine, now);
  if (auto r = recallPreset(live, static_cast<int>(cue.Preset), now); !r) return r;
  if (cue.Fade >= 1) {
    for (int g = 1; g <= groupCount(engine); ++g) {
      playhead& p = engine.tracks[static_cast<std::size_t>(g)];
      p.before = before;
      p.transition = now;
      p.duration = fade;
      Tempo& tempo = live.groupTempos[static_cast<std::size_t>(g - 1)];
      if (tempo.Running) {
        // The first beat is counted one beat after the fade ends.
        tempo.next = now + fade + beatOf(tempo.BPM);
        tempo.remaining = tempo.Beats;
      }
    }
  }
  live.cursor += 1;
  live.lastCue = live.cursor;
  return {};
}

}  // namespace

Status command(Live& live, std::string_view s, Instant now) {
  const int t = live.Engine.target;
  if (s.starts_with("cue-")) return cueCommand(live, s, now);
  if (s.starts_with("level:") || s.starts_with("nudge:")) return changeLevel(live, t, s);
  if (s == "run" || s == "tap" || s == "faster" || s == "slower" || s == "division") {
    return tempoCommand(live, s, now);
  }
  if (s == "toggle") {
    if (live.Engine.Black) return restore(live, 0, now);
    return engineAction(live, s, now);
  }
  if (s == "restore") return restore(live, 0, now);
  if (s.starts_with("bpm:")) return tempoCommand(live, s, now);
  if (s.starts_with("preset:")) {
    auto n = wholeNumber(s.substr(7));
    if (!n || *n < 1 || *n > static_cast<int64_t>(live.Engine.Presets.size())) {
      return fail("저장된 프리셋을 확인하세요");
    }
    return recallPreset(live, static_cast<int>(*n), now);
  }
  if (s.starts_with("fx:") || isColor(s)) return applyLook(live, t, s, now);
  return engineAction(live, s, now);
}

Status cueCommand(Live& live, std::string_view s, Instant now) {
  const auto cues = static_cast<int>(live.Engine.Cues.size());
  if (cues == 0) return fail("앱에서 큐를 추가하세요");
  if (s == "cue-next") {
    if (live.cursor < cues - 1) live.cursor += 1;
  } else if (s == "cue-prev") {
    live.cursor = std::max(live.cursor - 1, 0);
  } else if (s == "cue-first") {
    live.cursor = 0;
  } else if (s == "cue-go") {
    return runCue(live, now);
  } else if (s.starts_with("cue-load:")) {
    auto n = wholeNumber(s.substr(9));
    if (!n || *n < 1 || *n > cues) return fail("큐 번호를 확인하세요");
    live.cursor = static_cast<int>(*n) - 1;
  } else {
    return fail("큐 명령을 확인하세요");
  }
  return {};
}

Status changeLevel(Live& live, int t, std::string_view s) {
  Engine& engine = live.Engine;
  const bool nudge = s.starts_with("nudge:");
  if (t < 0 || t > groupCount(engine) || static_cast<std::size_t>(t) > engine.Looks.size() ||
      !(nudge || s.starts_with("level:"))) {
    return fail("밝기 대상을 확인하세요");
  }
  auto n = wholeNumber(s.substr(s.find(':') + 1));
  if (!n || *n < -100 || *n > 100) return fail("밝기 범위를 확인하세요");
  int64_t level = *n;
  if (nudge) {
    const int64_t base =
        t >= 1 ? engine.Looks[static_cast<std::size_t>(t - 1)].Level : engine.Master;
    level = std::clamp<int64_t>(base + level, 0, 100);
  }
  if (level < 0) return fail("밝기 범위를 확인하세요");
  if (t >= 1) {
    engine.Looks[static_cast<std::size_t>(t - 1)].Level = level;
    live.activePreset = 0;
  } else {
    engine.Master = level;
  }
  live.changed();
  return {};
}

Status applyLook(Live& live, int t, std::string_view s, Instant now) {
  Engine& engine = live.Engine;
  const bool on = s == "on";
  const bool color = isColor(s);
  const bool effect = s.starts_with("fx:") && isEffect(s.substr(3));
  if (!on && !color && !effect) return fail("색상 또는 효과 오류");
  if (t < 0 || t > groupCount(engine) || static_cast<std::size_t>(t) > engine.Looks.size()) {
    return fail("조명 그룹을 확인하세요");
  }
  live.activePreset = 0;
  release(engine, t);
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
  if (color) {
    stopFor(live, t);
    if (t >= 1) {
      engine.tracks[static_cast<std::size_t>(t)] = playhead::fresh(now);
    } else {
      for (playhead& p : engine.tracks) p = playhead::fresh(now);
    }
    engine.tracks[0].active = 0;
    engine.Active = 0;
  } else if (effect) {
    switchTracer(live, t, s == "fx:none", now);
  }
  live.changed();
  return {};
}

Status blackoutGroup(Live& live) {
  Engine& engine = live.Engine;
  const int t = engine.target;
  if (t < 1 || t > groupCount(engine)) return fail("조명 그룹을 확인하세요");
  live.activePreset = 0;
  if (live.tempo.Running) {
    // The other lit groups keep stepping together on copies of the rig tempo.
    if (!engine.Black) {
      for (int g = 0; g < groupCount(engine); ++g) {
        if (g == t - 1 || engine.held[static_cast<std::size_t>(g)]) continue;
        Tempo copy = live.tempo;
        copy.clearTaps();
        live.groupTempos[static_cast<std::size_t>(g)] = std::move(copy);
      }
    }
    live.tempo.stop();
  }
  tempoOf(live, t).stop();
  engine.held[static_cast<std::size_t>(t - 1)] = true;
  bool all = true;
  for (int g = 0; g < groupCount(engine); ++g)
    all = all && engine.held[static_cast<std::size_t>(g)];
  if (all) {
    engine.Black = true;
    engine.held.fill(false);
    stopAll(live);
  }
  return {};
}

Status chooseTarget(Live& live, int a) {
  if (a < 0 || a > groupCount(live.Engine)) return fail("조명 그룹을 확인하세요");
  live.Engine.target = a;
  live.tab = 4;
  if (a >= 1) live.page[3] = (a - 1) / 8;
  live.page[0] = live.page[1] = live.page[2] = 0;
  return {};
}

int nextCue(const Live& live) {
  const auto cues = static_cast<int>(live.Engine.Cues.size());
  return live.cursor >= 0 && live.cursor < cues ? live.cursor + 1 : 0;
}

}  // namespace vedad
