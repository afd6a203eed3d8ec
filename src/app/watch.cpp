/*
 * Keeps one reader thread per device kind alive for as long as a matching HID interface can be
 * opened. watch() lists the interfaces and starts the readers; each reader blocks in readDevice(),
 * passes its reports to the handler and finally queues its kind in ended. The loop takes that
 * entry, frees the kind and pauses before listing again.
 */
#include "app/watch.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace vedad {

std::optional<bool> deviceKind(std::string_view id) {
  std::string lower(id);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find(kDockID) != std::string::npos) return true;
  if (lower.find(kPadID) != std::string::npos) return false;
  return std::nullopt;
}

void attached(App& app, bool dock, bool present) {
  auto live = app.lock();
  if (dock) {
    live->Dock.Input.Dock = present;
    if (!present) live->Dock.Awake = false;
  } else {
    // The key state is cleared on arrival as well as on removal, so no key held before an unplug
    // carries over.
    live->Dock.Input.Pad = present;
    live->Dock.Input.Mask = 0;
    live->Dock.Input.Previous = 0;
  }
  if (present) live->Dock.Input.Error.clear();
}

void hidErr(App& app, std::string text) {
  auto live = app.lock();
  live->Dock.Input.Error = std::move(text);
}

void readDevice(App& app, bool dock, const std::string& path, const ReportHandler& handler) {
  auto reader = app.Hid.devices().openRead(path);
  // A failed open also ends the reader, so watch() tries again after its pause.
  if (!reader) {
    hidErr(app, reader.error().text());
    return;
  }
  if (dock) app.Hid.setDockPath(path);
  attached(app, dock, true);
  std::vector<uint8_t> buffer(kReportSize + 1);
  for (;;) {
    // A failed read is how an unplugged device shows.
    auto n = (*reader)->read(buffer);
    if (!n) break;
    // A report needs its ID byte and at least one data byte: 9 bytes read give the handler 8.
    if (*n < 2) continue;
    if (handler) handler(dock, std::span<const uint8_t>(buffer.data() + 1, *n - 1));
  }
  attached(app, dock, false);
  if (dock) app.Hid.setDockPath("");
  reader->reset();
}

void watch(App& app, ReportHandler handler, std::stop_token stop, WatchTimes times) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::deque<bool> ended;  // kinds whose reader finished; at most one entry per kind
  std::array<bool, 2> running{};
  std::array<std::thread, 2> readers;
  // A predicate that stays false keeps another reader's notification from cutting the pause short;
  // a stop request still ends it.
  const auto never = [] { return false; };

  while (!stop.stop_requested()) {
    auto listed = app.Hid.devices().list();
    if (!listed) {
      hidErr(app, fmt::format("HID 검색 실패 {:x}", listed.error()));
    } else {
      for (const platform::HidInterface& found : *listed) {
        std::optional<bool> kind = deviceKind(found.Id);
        if (!kind) continue;
        // The first matching interface wins; a second dock or pad waits its turn.
        std::lock_guard lock(mutex);
        if (running[*kind]) continue;
        running[*kind] = true;
        // A kind is freed only after its old thread has released the mutex, so joining here with
        // the mutex held cannot deadlock.
        if (readers[*kind].joinable()) readers[*kind].join();
        readers[*kind] = std::thread([&, dock = *kind, path = found.Path] {
          readDevice(app, dock, path, handler);
          std::lock_guard lock(mutex);
          ended.push_back(dock);
          wake.notify_all();
        });
      }
    }

    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, times.Scan, [&] { return !ended.empty(); });
    if (stop.stop_requested()) break;
    if (!ended.empty()) {
      running[ended.front()] = false;
      ended.pop_front();
      wake.wait_for(lock, stop, times.Pause, never);
    }
  }
  // The readers use this function's locals by reference, so they must end before it returns.
  for (std::thread& t : readers) {
    if (t.joinable()) t.join();
  }
}

}  // namespace vedad
