// Stand-ins for what the output control has not delivered yet. They are weak,
// so the real definitions win as soon as they exist; this file goes once they have landed.
#include "surface/uses.hpp"

#define VEDAD_PENDING __attribute__((weak))

namespace vedad {

VEDAD_PENDING Face outputKey(const Live& live) {
  if (!live.Port.empty())
    return Face{"DMX 송신 중 · 연결 끊기", "dmx", "#28ed71", "", "disconnect", 0};
  return Face{"DMX 포트 없음 · 다시 검색", "dmx", "#a6afc2", "", "rescan", 0};
}

VEDAD_PENDING Face outputStatusFace(const std::string& w) {
  return Face{"DMX " + w, "dmx", "#ff3049", "", w, 0};
}

VEDAD_PENDING Status outputPress(Live&, const std::string&) {
  return {};
}

}  // namespace vedad
