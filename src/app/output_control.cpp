#include "app/output_control.hpp"

#include <algorithm>
#include <map>
#include <thread>

#include "app/output_store.hpp"
#include "dmx/framing.hpp"
#include "dmx/qlc.hpp"
#include "engine/darkness.hpp"
#include "engine/resets.hpp"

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
  return live.Output.Devices.Scan ? live.Output.Devices.Scan() : std::vector<std::string>{};
}

const char* statusWord(const Live& live) {
  const OutputChoice& last = live.Output.Last;
  if (!live.Output.Port.empty()) return "live";
  if (last.Mode == "qlc") return live.Output.Fault.empty() ? "qlc" : "retry";
  if (live.Output.Available.empty()) return "missing";
  if (!last.Port.empty() && !contains(live.Output.Available, last.Port)) return "missing";
  if (!last.Port.empty() || live.Output.Available.size() == 1) {
    return live.Output.Fault.empty() ? "ready" : "retry";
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
  if (!live.Output.Port.empty()) return fail("먼저 현재 출력을 중지하세요");
  Result<SerialPtr> opened = fail("");
  std::string label;
  if (mode == "qlc") {
    opened = openQLC(live.Output.Devices.Qlc, live.Engine.Fixtures);
    label = kQLCLabel;
  } else {
    live.Output.Available = scan(live);
    if (!contains(live.Output.Available, port) || (mode != "open" && mode != "pro")) {
      return fail("USB 포트와 출력 방식을 확인하세요");
    }
    opened =
        live.Output.Devices.Open ? live.Output.Devices.Open(port, mode) : fail("no port opener");
    label = port;
  }
  if (!opened) {
    live.Output.Fault = opened.error().text();
    return std::unexpected(opened.error());
  }

  blackoutRig(live.Engine);
  forgetPreset(live.Engine);

  live.Output.Out = Output{*opened, mode};
  live.Output.Fault.clear();
  live.Output.Port = label;
  live.Output.Mode = mode;

  if (auto r = send(live.Output.Out, Frame{}); !r) {
    stopOutput(live);
    live.Output.Fault = r.error().text();
    return r;
  }
  rememberOutput(live, label, mode);
  if (mode != "qlc") {
    awaitStartup(live.Engine);
  }
  return {};
}

void stopOutput(Live& live) {
  endStartup(live.Engine);
  if (auto r = stop(live.Output.Out); !r) live.Output.Fault = r.error().text();
  live.Output.Out = Output{};
  live.Output.Port.clear();
  live.Output.Mode.clear();
}

Status outputPress(Live& live, const std::string& action) {
  if (action == "disconnect") {
    stopOutput(live);
    return {};
  }
  const std::vector<std::string> before = live.Output.Available;
  live.Output.Available = scan(live);
  if (action == "rescan") return {};
  if (outputKey(live).Action != "connect") return {};
  if (!live.Output.Last.Mode.empty()) {
    const OutputChoice last = live.Output.Last;
    return startOutput(live, last.Port, last.Mode);
  }
  // The list changed under the operator's finger: show the new status, connect nothing.
  if (live.Output.Available != before) return {};
  const std::string only = live.Output.Available.front();
  return startOutput(live, only, "open");
}

void startSavedOutput(App& app) {
  auto live = app.lock();
  const OutputChoice last = live->Output.Last;
  if (!live->Output.Port.empty() || last.Port.empty()) return;
  if (last.Mode != "open" && last.Mode != "pro") return;
  if (!contains(live->Output.Available, last.Port)) return;
  if (auto r = startOutput(*live, last.Port, last.Mode); !r) {
    live->Output.Fault = last.Port + " 자동 연결 실패 · " + r.error().text();
  }
}

void watchPorts(App& app, std::stop_token stop, Duration period) {
  Instant next = Clock::now() + period;
  while (!stop.stop_requested()) {
    std::this_thread::sleep_until(next);
    next += period;
    if (stop.stop_requested()) return;
    std::vector<std::string> list;
    if (app.ScanPorts) list = app.ScanPorts();
    app.lock()->Output.Available = std::move(list);
  }
}

}  // namespace vedad
