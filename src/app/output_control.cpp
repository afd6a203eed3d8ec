/*
 * Opens, closes and reconnects the one DMX output and derives the output key's face from its
 * state. An empty Output.Port means that nothing is open, and each path that connects ends in
 * startOutput, which refuses while the label is set. That method opens the device, darkens the
 * rig, sends a zero frame and only then remembers the choice. The two watchers do their slow calls
 * without the lock; watchOla therefore checks the state again before it acts on an answer.
 */
#include "app/output_control.hpp"

#include <algorithm>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "app/output_store.hpp"
#include "dmx/framing.hpp"
#include "dmx/qlc.hpp"
#include "engine/darkness.hpp"
#include "engine/resets.hpp"

namespace vedad {
namespace {

// The action in a face decides what a press does: outputPress connects only while the current face
// says "connect".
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

// The order of the tests matters. An open output wins over the remembered choice, and a remembered
// QLC+ or OLA never looks at the port list. With nothing remembered, one listed port gives "ready"
// and two give "choose".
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

// The warning names Output.Universe, so that field must be set before the call.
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

// A refused argument returns without touching Fault; a failed open records it. In both cases the
// engine keeps its state.
Status startOutput(Live& live, const std::string& port, const std::string& mode, int universe) {
  if (!live.Output.Port.empty()) return fail("먼저 현재 출력을 중지하세요");
  Result<SerialPtr> opened = fail("");
  std::string label;
  bool patched = true;
  if (mode == "qlc") {
    opened = openQLC(live.Output.Devices.Qlc, live.Engine.Fixtures);
    label = kQLCLabel;
  } else if (mode == "ola") {
    if (universe < kOlaFirstUniverse || universe > kOlaLastUniverse) {
      return fail("OLA 유니버스는 1–32767 중에서 고르세요");
    }
    const auto& open = live.Output.Devices.Ola.Open;
    auto ola = open ? open(universe) : fail("no olad");
    if (ola) {
      opened = ola->Port;
      patched = ola->Patched;
    } else {
      opened = std::unexpected(ola.error());
    }
    label = olaLabel(universe);
  } else {
    live.Output.Available = scan(live);
    // The list was scanned just above, so a port that has gone since the last round is refused
    // here.
    if (!contains(live.Output.Available, port) || (mode != "open" && mode != "pro")) {
      return fail("USB 포트와 출력 방식을 확인하세요");
    }
    opened =
        live.Output.Devices.Open ? live.Output.Devices.Open(port, mode) : fail("no port opener");
    label = port;
  }
  if (!opened) {
    // A failed open also ends the wait for olad; watchOla sets the flag again after its own
    // attempt.
    live.Output.Rejoin = false;
    live.Output.Fault = opened.error().text();
    return std::unexpected(opened.error());
  }

  // The engine goes dark before the output is stored, so the frames after the zero frame start
  // from blackout.
  blackoutRig(live.Engine);
  forgetPreset(live.Engine);

  live.Output.Out = Output{*opened, mode};
  live.Output.Fault.clear();
  live.Output.Port = label;
  live.Output.Mode = mode;
  live.Output.Rejoin = false;
  live.Output.Universe = mode == "ola" ? universe : 0;
  setPatched(live, patched);

  // stopOutput can write a fault of its own, so the send error is stored after it and is the one
  // that stays.
  if (auto r = send(live.Output.Out, Frame{}); !r) {
    stopOutput(live);
    live.Output.Fault = r.error().text();
    return r;
  }
  // Reached only once the first frame has gone out, so a choice that fails does not replace the
  // remembered one.
  rememberOutput(live, label, mode, live.Output.Universe);
  if (mode != "qlc") {
    awaitStartup(live.Engine);
  }
  return {};
}

void stopOutput(Live& live) {
  endStartup(live.Engine);
  // The stop sequence needs the open output, so it runs before Out is replaced. Fault is written
  // only on failure, which keeps an earlier fault readable.
  if (auto r = stop(live.Output.Out); !r) live.Output.Fault = r.error().text();
  live.Output.Out = Output{};
  live.Output.Port.clear();
  live.Output.Mode.clear();
  live.Output.Warning.clear();
  live.Output.Universe = 0;
  // A disconnect also cancels a pending return of the OLA output.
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
  // The scan may have changed the status, so the face is worked out again from the new list.
  if (outputKey(live).Action != "connect") return {};
  if (!live.Output.Last.Mode.empty()) {
    // Copied because startOutput takes references and may overwrite Last while it runs.
    const OutputChoice last = live.Output.Last;
    return startOutput(live, last.Port, last.Mode, last.Universe);
  }
  // The list changed under the operator's finger: show the new status, connect nothing.
  if (live.Output.Available != before) return {};
  // The list is not empty here: for an empty one the key says "rescan" and the press has already
  // returned.
  const std::string only = live.Output.Available.front();
  return startOutput(live, only, "open");
}

// Uses Last and Available as they stand, so the saved choice and a port list must be in place
// before the call.
void startSavedOutput(App& app) {
  auto live = app.lock();
  const OutputChoice last = live->Output.Last;
  if (!live->Output.Port.empty() || last.Port.empty()) return;
  if (last.Mode == "ola") {
    // olad may start after this program; the OLA watcher connects once it answers.
    live->Output.Rejoin = true;
    return;
  }
  if (last.Mode != "open" && last.Mode != "pro") return;
  if (!contains(live->Output.Available, last.Port)) return;
  if (auto r = startOutput(*live, last.Port, last.Mode); !r) {
    // Replaces the plain fault that startOutput left with one that names the port.
    live->Output.Fault = last.Port + " 자동 연결 실패 · " + r.error().text();
  }
}

void watchPorts(App& app, std::stop_token stop, Duration period) {
  Instant next = Clock::now() + period;
  while (!stop.stop_requested()) {
    std::this_thread::sleep_until(next);
    // The deadline moves by a fixed period, so the time a scan takes does not stretch the
    // interval. A stop is noticed only when the sleep ends.
    next += period;
    if (stop.stop_requested()) return;
    std::vector<std::string> list;
    if (app.ScanPorts) list = app.ScanPorts();
    // The lock lives for this one statement, after the scan is done.
    app.lock()->Output.Available = std::move(list);
  }
}

void watchOla(App& app, std::stop_token stop, Duration period) {
  // Without a way to ask olad the watcher ends at once, and a remembered OLA output is not brought
  // back.
  if (!app.Ola.Patched) return;
  Instant next = Clock::now() + period;
  while (!stop.stop_requested()) {
    std::this_thread::sleep_until(next);
    next += period;
    if (stop.stop_requested()) return;
    // Zero means there is nothing to ask this round; valid universes start at 1.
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
    // The state may have changed during the question. An answer about universe 3 is dropped if the
    // output has moved to universe 5 meanwhile.
    auto live = app.lock();
    OutputState& o = live->Output;
    if (open) {
      // A daemon that does not answer is the frame clock's to notice.
      if (patched && o.Mode == "ola" && o.Universe == universe) setPatched(*live, *patched);
      continue;
    }
    // Only the presence of an answer counts, not its value: an unpatched universe still connects,
    // and startOutput sets the warning.
    if (!patched || !o.Rejoin || !o.Port.empty() || o.Last.Mode != "ola") continue;
    const OutputChoice last = o.Last;
    if (auto r = startOutput(*live, last.Port, last.Mode, last.Universe); !r) {
      // Still not ready (the stream refused): try again on the next round.
      live->Output.Rejoin = true;
    }
  }
}

}  // namespace vedad
