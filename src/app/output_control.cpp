#include "app/output_control.hpp"

#include <algorithm>
#include <map>
#include <thread>

#include "dmx/framing.hpp"
#include "app/output_store.hpp"
#include "dmx/qlc.hpp"
#include "engine/stopping.hpp"

namespace vedad {
namespace {

const std::map<std::string, Face, std::less<>>& statusFaces() {
  static const std::map<std::string, Face, std::less<>> faces = {
      {"ready", {"DMX 대기 · 연결", "dmx", "#ff3049", "", "connect", 0}},
      {"qlc", {"DMX QLC+ · 연결", "dmx", "#ff3049", "", "connect", 0}},
      {"live", {"DMX 송신 중 · 연결 끊기", "dmx", "#28ed71", "", "disconnect", 0}},
      {"missing", {"DMX 포트 없음 · 다시 검색", "dmx", "#a6afc2", "", "rescan", 0}},
      {"choose", {"DMX 포트 선택 · 앱에서 선택", "dmx", "#ffd16f", "", "rescan", 0}},
      {"retry", {"DMX 오류 · 재연결", "dmx", "#ff686c", "", "connect", 0}},
  };
  return faces;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<std::string> scan(const Live& live) {
  return live.devices.scan ? live.devices.scan() : std::vector<std::string>{};
}

const char* statusWord(const Live& live) {
  const outputChoice& last = live.lastOutput;
  if (!live.Port.empty()) return "live";
  if (last.Mode == "qlc") return live.Fault.empty() ? "qlc" : "retry";
  if (live.available.empty()) return "missing";
  if (!last.Port.empty() && !contains(live.available, last.Port)) return "missing";
  if (!last.Port.empty() || live.available.size() == 1) {
    return live.Fault.empty() ? "ready" : "retry";
  }
  return "choose";
}

}  // namespace

Face outputStatusFace(const std::string& word) {
  const auto& faces = statusFaces();
  auto it = faces.find(word);
  return it == faces.end() ? Face{} : it->second;
}

Face outputKey(const Live& live) {
  return outputStatusFace(statusWord(live));
}

Status startOutput(Live& live, const std::string& port, const std::string& mode) {
  if (!live.Port.empty()) return fail("먼저 현재 출력을 중지하세요");
  Result<SerialPtr> opened = fail("");
  std::string label;
  if (mode == "qlc") {
    opened = openQLC(live.devices.qlc, live.Engine.Fixtures);
    label = kQLCLabel;
  } else {
    live.available = scan(live);
    if (!contains(live.available, port) || (mode != "open" && mode != "pro")) {
      return fail("USB 포트와 출력 방식을 확인하세요");
    }
    opened = live.devices.open ? live.devices.open(port, mode) : fail("no port opener");
    label = port;
  }
  if (!opened) {
    live.Fault = opened.error().text();
    return std::unexpected(opened.error());
  }

  stopAll(live);
  live.Engine.Black = true;
  live.Engine.held.fill(false);
  live.activePreset = 0;

  live.out = output{*opened, mode};
  live.Fault.clear();
  live.Port = label;
  live.Mode = mode;

  if (auto r = send(live.out, Frame{}); !r) {
    stop(live);
    live.Fault = r.error().text();
    return r;
  }
  rememberOutput(live, label, mode);
  if (mode != "qlc") {
    const std::size_t groups = std::min<std::size_t>(live.Engine.Groups.size(), kMaxGroups);
    std::fill_n(live.Engine.startup.begin(), groups, true);
  }
  return {};
}

void stop(Live& live) {
  live.Engine.startup.fill(false);
  if (auto r = stop(live.out); !r) live.Fault = r.error().text();
  live.out = output{};
  live.Port.clear();
  live.Mode.clear();
}

Status outputPress(Live& live, const std::string& action) {
  if (action == "disconnect") {
    stop(live);
    return {};
  }
  const std::vector<std::string> before = live.available;
  live.available = scan(live);
  if (action == "rescan") return {};
  if (outputKey(live).Action != "connect") return {};
  if (!live.lastOutput.Mode.empty()) {
    const outputChoice last = live.lastOutput;
    return startOutput(live, last.Port, last.Mode);
  }
  // The list changed under the operator's finger: show the new status, connect nothing.
  if (live.available != before) return {};
  const std::string only = live.available.front();
  return startOutput(live, only, "open");
}

void startSavedOutput(App& app) {
  auto live = app.lock();
  const outputChoice last = live->lastOutput;
  if (!live->Port.empty() || last.Port.empty()) return;
  if (last.Mode != "open" && last.Mode != "pro") return;
  if (!contains(live->available, last.Port)) return;
  if (auto r = startOutput(*live, last.Port, last.Mode); !r) {
    live->Fault = last.Port + " 자동 연결 실패 · " + r.error().text();
  }
}

void watchPorts(App& app, std::stop_token stop, Duration period) {
  Instant next = Clock::now() + period;
  while (!stop.stop_requested()) {
    std::this_thread::sleep_until(next);
    next += period;
    if (stop.stop_requested()) return;
    std::vector<std::string> list;
    if (app.scanPorts) list = app.scanPorts();
    app.lock()->available = std::move(list);
  }
}

}  // namespace vedad
