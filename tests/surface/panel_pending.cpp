// Stand-ins for what the engine and the output control have not delivered yet. They are weak,
// so the real definitions win as soon as they exist; this file goes once they have landed.
#include <vector>

#include "engine/stopping.hpp"
#include "surface/uses.hpp"

#define VEDAD_PENDING __attribute__((weak))

namespace vedad {

VEDAD_PENDING std::string liveFX(Live& live) {
  int t = live.Engine.target;
  Tempo& tempo = tempoOf(live, t);
  const playhead& p = live.Engine.tracks[static_cast<std::size_t>(t)];
  if (tempo.Running || p.active != 0 || live.Engine.Looks.empty()) return "";
  std::vector<Look> looks;
  if (t >= 1) {
    looks.push_back(live.Engine.Looks[static_cast<std::size_t>(t - 1)]);
  } else {
    looks.assign(live.Engine.Looks.begin(), live.Engine.Looks.end());
  }
  std::string f = looks[0].FX;
  if (f == "none" && !p.fixed) return "";
  for (auto& l : looks) {
    if (l.FX != f) return "";
  }
  return f;
}

VEDAD_PENDING Face outputKey(const Live& live) {
  if (!live.Port.empty())
    return Face{"DMX 송신 중 · 연결 끊기", "dmx", "#28ed71", "", "disconnect", 0};
  return Face{"DMX 포트 없음 · 다시 검색", "dmx", "#a6afc2", "", "rescan", 0};
}

VEDAD_PENDING Face outputStatusFace(const std::string& w) {
  return Face{"DMX " + w, "dmx", "#ff3049", "", w, 0};
}

VEDAD_PENDING Status command(Live&, const std::string&, Instant) {
  return {};
}

VEDAD_PENDING Status chooseTarget(Live& live, int t) {
  live.Engine.target = t;
  live.tab = 4;
  if (t > 0) live.page[3] = (t - 1) / 8;
  live.page[0] = live.page[1] = live.page[2] = 0;
  return {};
}

VEDAD_PENDING Status blackoutGroup(Live&) {
  return {};
}
VEDAD_PENDING Status restore(Live&, int, Instant) {
  return {};
}
VEDAD_PENDING Status outputPress(Live&, const std::string&) {
  return {};
}

}  // namespace vedad
