/*
 * Opens, installs and stops the DMX output, and derives the dock key's face from the output state.
 * Opening may block, so a start is split around the lock, and Output.Generation ties the halves
 * together: an accepted start or a stop raises it, and an opening that returns with an older
 * number is not installed. A non-empty Output.Port is the sign that an output is installed. Two
 * watcher loops refresh the port list and the OLA state; they ask the outside world without the
 * lock and take it to store the answer.
 */
#include "app/output_control.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <thread>

#include <fmt/format.h>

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
      {"ola", {"DMX OLA · 연결", "dmx", "#ff3049", "", "connect", 0}},
      {"live", {"DMX 송신 중 · 연결 끊기", "dmx", "#28ed71", "", "disconnect", 0}},
      {"unpatched", {"DMX OLA 패치 없음 · 연결 끊기", "dmx", "#ffd16f", "", "disconnect", 0}},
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

// The order of the tests decides. An open output wins; a remembered QLC+ or OLA needs no serial
// port, so it is settled before the port list is looked at. A remembered serial port that is
// absent gives "missing" even if one other port is there, so the key does not silently switch
// devices. "choose" is left for several ports with none remembered.
const char* statusWord(const Live& live) {
  const OutputChoice& last = live.Output.Last;
  if (!live.Output.Port.empty()) return live.Output.Warning.empty() ? "live" : "unpatched";
  if (last.Mode == "qlc") return live.Output.Fault.empty() ? "qlc" : "retry";
  if (last.Mode == "ola") return live.Output.Fault.empty() ? "ola" : "retry";
  if (live.Output.Available.empty()) return "missing";
  if (!last.Port.empty() && !contains(live.Output.Available, last.Port)) return "missing";
  if (!last.Port.empty() || live.Output.Available.size() == 1) {
    return live.Output.Fault.empty() ? "ready" : "retry";
  }
  return "choose";
}

std::string unpatchedWarning(int universe) {
  return fmt::format(
      "OLA 유니버스 {}에 출력 포트 없음 · 신호가 조명에 닿지 않습니다. olad에서 포트를 "
      "패치하세요",
      universe);
}

void setPatched(Live& live, bool patched) {
  live.Output.Warning = patched ? "" : unpatchedWarning(live.Output.Universe);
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

Result<OutputOpening> beginStart(Live& live, const std::string& port, const std::string& mode,
                                 int universe) {
  if (!live.Output.Port.empty()) return fail("먼저 현재 출력을 중지하세요");
  OutputOpening o;
  o.Mode = mode;
  const OutputDevices& devices = live.Output.Devices;
  if (mode == "qlc") {
    // The closures hold copies of the address, fixtures and openers, not references into Live,
    // because Open runs after the lock is released, when Live may change.
    o.Open = [address = devices.Qlc, fixtures = live.Engine.Fixtures]() -> Result<OpenedOutput> {
      auto opened = openQLC(address, fixtures);
      if (!opened) return std::unexpected(opened.error());
      return OpenedOutput{*opened};
    };
    o.Label = kQLCLabel;
  } else if (mode == "ola") {
    if (universe < kOlaFirstUniverse || universe > kOlaLastUniverse) {
      return fail("OLA 유니버스는 1–32767 중에서 고르세요");
    }
    o.Open = [open = devices.Ola.Open, universe]() -> Result<OpenedOutput> {
      auto ola = open ? open(universe) : fail("no olad");
      if (!ola) return std::unexpected(ola.error());
      return OpenedOutput{ola->Port, ola->Patched};
    };
    o.Label = olaLabel(universe);
    o.Universe = universe;
  } else {
    // Scans again so the request is checked against the ports present now. The fresh list is kept
    // even if the request is refused.
    live.Output.Available = scan(live);
    if (!contains(live.Output.Available, port) || (mode != "open" && mode != "pro")) {
      return fail("USB 포트와 출력 방식을 확인하세요");
    }
    o.Open = [open = devices.Open, port, mode]() -> Result<OpenedOutput> {
      auto opened = open ? open(port, mode) : fail("no port opener");
      if (!opened) return std::unexpected(opened.error());
      return OpenedOutput{*opened};
    };
    o.Label = port;
  }
  // Comes after every check, so a refused request does not cancel an opening under way. If one
  // start took 4 and a second takes 5, the first finds 5 in finishStart and gives way.
  o.Generation = ++live.Output.Generation;
  return o;
}

Status finishStart(Live& live, const OutputOpening& o, Result<OpenedOutput> opened,
                   std::optional<Output>& superseded) {
  // Tested before the error, so a late failure of an outdated start cannot overwrite the Fault or
  // Rejoin of the newer request.
  if (live.Output.Generation != o.Generation || !live.Output.Port.empty()) {
    // Another start or a stop came while this one opened: the newer request stands.
    if (opened) superseded = Output{opened->Port, o.Mode};
    return fail(kSupersededMessage);
  }
  if (!opened) {
    live.Output.Rejoin = false;
    live.Output.Fault = opened.error().text();
    return std::unexpected(opened.error());
  }

  blackoutRig(live.Engine);
  forgetPreset(live.Engine);

  live.Output.Out = Output{opened->Port, o.Mode};
  live.Output.Fault.clear();
  live.Output.Port = o.Label;
  live.Output.Mode = o.Mode;
  live.Output.Rejoin = false;
  live.Output.Universe = o.Universe;
  // Needs Output.Universe to be set already, since the warning text names it.
  setPatched(live, opened->Patched);

  if (auto r = send(live.Output.Out, Frame{}); !r) {
    // stopOutput may put its own error into Fault, so the send error, the actual cause, is written
    // after it.
    stopOutput(live);
    live.Output.Fault = r.error().text();
    return r;
  }
  // Reached only once the first frame went out, so an output that opens but cannot send is not
  // remembered.
  rememberOutput(live, o.Label, o.Mode, live.Output.Universe);
  if (o.Mode != "qlc") {
    awaitStartup(live.Engine);
  }
  return {};
}

Status runStart(App& app, const OutputOpening& o) {
  Result<OpenedOutput> opened = o.Open();
  std::optional<Output> superseded;
  Status r;
  {
    auto live = app.lock();
    r = finishStart(*live, o, std::move(opened), superseded);
  }
  // Closes the unwanted output after the lock is released, as its stop sequence may take time.
  if (superseded) (void)stop(*superseded);
  return r;
}

Status startOutput(App& app, const std::string& port, const std::string& mode, int universe) {
  // The temporary lock lasts until the end of this statement. It must be gone before runStart,
  // which takes the lock itself.
  Result<OutputOpening> o = beginStart(*app.lock(), port, mode, universe);
  if (!o) return std::unexpected(o.error());
  return runStart(app, *o);
}

void startQueued(App& app, std::optional<OutputOpening> queued) {
  if (!queued) return;
  // The task owns its opening but refers to app, which must outlive it. The status can be dropped
  // because finishStart records a failed opening in Fault.
  app.Background.post([&app, o = std::move(*queued)] { (void)runStart(app, o); });
}

void stopOutput(Live& live) {
  // Makes an opening still under way outdated, so it cannot install itself after the stop.
  // Clearing Queued does the same for a start not yet picked up.
  ++live.Output.Generation;
  live.Output.Queued.reset();
  endStartup(live.Engine);
  if (auto r = stop(live.Output.Out); !r) live.Output.Fault = r.error().text();
  live.Output.Out = Output{};
  live.Output.Port.clear();
  live.Output.Mode.clear();
  live.Output.Warning.clear();
  live.Output.Universe = 0;
  live.Output.Rejoin = false;
}

Status outputPress(Live& live, const std::string& action) {
  if (action == "disconnect") {
    stopOutput(live);
    return {};
  }
  const std::vector<std::string> before = live.Output.Available;
  live.Output.Available = scan(live);
  if (action == "rescan") return {};
  // Judged on the fresh scan: a port that has vanished turns the key to "missing", and the press
  // then only updates the face.
  if (outputKey(live).Action != "connect") return {};
  Result<OutputOpening> o = fail("");
  if (!live.Output.Last.Mode.empty()) {
    const OutputChoice last = live.Output.Last;
    o = beginStart(live, last.Port, last.Mode, last.Universe);
  } else {
    // The list changed under the operator's finger: show the new status, connect nothing.
    if (live.Output.Available != before) return {};
    // With nothing remembered, the key says "connect" only when exactly one port is listed, so
    // front() exists and is the only candidate.
    const std::string only = live.Output.Available.front();
    o = beginStart(live, only, "open");
  }
  if (!o) return std::unexpected(o.error());
  live.Output.Queued = std::move(*o);
  return {};
}

void startSavedOutput(App& app) {
  OutputChoice last;
  {
    auto live = app.lock();
    last = live->Output.Last;
    if (!live->Output.Port.empty() || last.Port.empty()) return;
    if (last.Mode == "ola") {
      // olad may start after this program; the OLA watcher connects once it answers.
      live->Output.Rejoin = true;
      return;
    }
    if (last.Mode != "open" && last.Mode != "pro") return;
    // Uses the list already stored in Available and does not scan, so that list must be filled
    // before this call. beginStart scans again before opening.
    if (!contains(live->Output.Available, last.Port)) return;
  }
  if (auto r = startOutput(app, last.Port, last.Mode); !r) {
    // Replaces the bare error that finishStart left with one naming the port, since no operator
    // asked for this start.
    app.lock()->Output.Fault = last.Port + " 자동 연결 실패 · " + r.error().text();
  }
}

void watchPorts(App& app, std::stop_token stop, Duration period) {
  Instant next = Clock::now() + period;
  while (!stop.stop_requested()) {
    std::this_thread::sleep_until(next);
    // Advances from the planned time, not from now, so the work does not shift the rhythm: 1.5 s,
    // 3.0 s, 4.5 s. After a slow scan the next wait is shorter or absent. A stop request is
    // noticed only when the sleep ends.
    next += period;
    if (stop.stop_requested()) return;
    std::vector<std::string> list;
    if (app.ScanPorts) list = app.ScanPorts();
    app.lock()->Output.Available = std::move(list);
  }
}

void watchOla(App& app, std::stop_token stop, Duration period) {
  if (!app.Ola.Patched) return;
  Instant next = Clock::now() + period;
  while (!stop.stop_requested()) {
    std::this_thread::sleep_until(next);
    next += period;
    if (stop.stop_requested()) return;
    // 0 means there is nothing to ask about, as valid universes start at 1.
    int universe = 0;
    bool open = false;
    {
      auto live = app.lock();
      const OutputState& o = live->Output;
      open = o.Mode == "ola";
      if (open) {
        universe = o.Universe;
      } else if (o.Rejoin && o.Port.empty() && o.Last.Mode == "ola") {
        universe = o.Last.Universe;
      }
    }
    if (universe == 0) continue;
    // The question waits on olad (2 s at most), so it runs without the lock.
    auto patched = app.Ola.Patched(universe);
    Result<OutputOpening> opening = fail("");
    {
      auto live = app.lock();
      OutputState& o = live->Output;
      if (open) {
        // A daemon that does not answer is the frame clock's to notice.
        if (patched && o.Mode == "ola" && o.Universe == universe) setPatched(*live, *patched);
        continue;
      }
      // The same recheck for a reconnect: a start or stop made meanwhile clears Rejoin or fills
      // Port, and the operator's action stands.
      if (!patched || !o.Rejoin || !o.Port.empty() || o.Last.Mode != "ola") continue;
      const OutputChoice last = o.Last;
      opening = beginStart(*live, last.Port, last.Mode, last.Universe);
    }
    if (opening && runStart(app, *opening)) continue;
    // Still not ready (the stream refused): try again on the next round, unless another start
    // or a stop came meanwhile.
    auto live = app.lock();
    // finishStart cleared Rejoin when the opening failed, so it is set again here. An unchanged
    // Generation shows that nobody else started or stopped an output since.
    if (live->Output.Port.empty() && (!opening || live->Output.Generation == opening->Generation)) {
      live->Output.Rejoin = true;
    }
  }
}

}  // namespace vedad
