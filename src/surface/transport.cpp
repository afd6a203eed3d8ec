/*
 * Sends reports to the dock, each in one write to the current path, and retries failed sends. The
 * path is swapped as a whole through an atomic shared pointer, so a caller copies either the old
 * or the new string and never a half-written one.
 */
#include "surface/transport.hpp"

#include <thread>

namespace vedad {

HidTransport::HidTransport(std::shared_ptr<platform::HidDevices> devices, Pause pause)
    : devices_(std::move(devices)),
      pause_(pause ? std::move(pause) : Pause([](std::chrono::milliseconds length) {
        std::this_thread::sleep_for(length);
      })),
      dockPath_(std::make_shared<const std::string>()) {}

std::string HidTransport::dockPath() const {
  return *dockPath_.load();
}

void HidTransport::setDockPath(std::string path) {
  dockPath_.store(std::make_shared<const std::string>(std::move(path)));
}

Status HidTransport::sendDock(const Report& report) const {
  std::array<uint8_t, kReportSize + 1> wire{};
  // wire starts zeroed, so byte 0 stays the report ID 0 and the report fills bytes 1 to 512.
  std::copy(report.begin(), report.end(), wire.begin() + 1);
  auto written = devices_->write(dockPath(), wire);
  if (!written) return std::unexpected(written.error());
  if (*written < wire.size()) return fail("short write");
  return {};
}

Send HidTransport::sender() const {
  return [this](const Report& report) { return sendDock(report); };
}

Status retryReport(const Send& send, const Report& report, const Pause& pause) {
  Status result;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) pause(std::chrono::milliseconds(25));
    result = send(report);
    if (result) return result;
  }
  return result;
}

}  // namespace vedad
