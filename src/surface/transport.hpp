#pragma once
// The only write path to the Stream Dock, and the pauses of its protocol.
//
// Every report opens the dock, writes and closes it again; the reader's handle stays open
// beside it. Whoever sends a sequence of reports (keep-alive, a display pass, the wake
// request) holds the dock lock for the whole sequence so that senders never interleave.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.hpp"
#include "platform/hid.hpp"

namespace vedad {

class App;

// One dock report; on the wire it follows a report-ID byte of 0 (513 bytes).
inline constexpr std::size_t kReportSize = 512;
using Report = std::array<uint8_t, kReportSize>;

// Sends one report to the dock: sendDock itself, or a caller's wrapper around it.
using Send = std::function<Status(const Report&)>;

// Waits out one of the protocol's pauses (retries, between picture reports, after a commit,
// after each wake report).
using Pause = std::function<void(std::chrono::milliseconds)>;

class HidTransport {
 public:
  // An empty pause sleeps.
  explicit HidTransport(std::shared_ptr<platform::HidDevices> devices, Pause pause = {});

  platform::HidDevices& devices() const { return *devices_; }
  // How the protocol waits on this dock.
  const Pause& pause() const { return pause_; }

  // The dock whose reader runs; empty when there is none. Replaced and read as a whole
  // without a lock; written only by the dock's reader (and by tests that stand in for it).
  std::string dockPath() const;
  void setDockPath(std::string path);

  // Opens the dock named by dockPath, writes the report behind report ID 0 in one write and
  // closes. Fewer than 513 bytes written is the error "short write". Takes no lock: callers
  // hold the dock lock.
  Status sendDock(const Report& report) const;
  // sendDock as a send function.
  Send sender() const;

  // Serialises every sequence of dock writes; taken only through App::lockDock, which keeps
  // the lock order (this lock first, then the application lock).
 private:
  friend class App;
  std::mutex dockLock_;
  std::shared_ptr<platform::HidDevices> devices_;
  const Pause pause_;
  std::atomic<std::shared_ptr<const std::string>> dockPath_;
};

// Up to three attempts of send(report), pause(25 ms) between them. The first success returns
// no error; after three failures the third attempt's error is returned.
Status retryReport(const Send& send, const Report& report, const Pause& pause);

}  // namespace vedad
