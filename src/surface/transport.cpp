#include "surface/transport.hpp"

#include <thread>

namespace vedad {

HidTransport::HidTransport(std::shared_ptr<platform::HidDevices> devices)
    : devices_(std::move(devices)), dockPath_(std::make_shared<const std::string>()) {}

std::string HidTransport::dockPath() const {
  return *dockPath_.load();
}

void HidTransport::setDockPath(std::string path) {
  dockPath_.store(std::make_shared<const std::string>(std::move(path)));
}

Status HidTransport::sendDock(const Report& report) const {
  std::array<uint8_t, kReportSize + 1> wire{};
  std::copy(report.begin(), report.end(), wire.begin() + 1);
  auto written = devices_->write(dockPath(), wire);
  if (!written) return std::unexpected(written.error());
  if (*written < wire.size()) return fail("short write");
  return {};
}

Send HidTransport::sender() const {
  return [this](const Report& report) { return sendDock(report); };
}

Status retryReport(const Send& send, const Report& report) {
  Status result;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) dockPause(std::chrono::milliseconds(25));
    result = send(report);
    if (result) return result;
  }
  return result;
}

namespace {

std::mutex pauseMutex;
Pause replacedPause;

}  // namespace

void dockPause(std::chrono::milliseconds length) {
  Pause pause;
  {
    std::lock_guard guard(pauseMutex);
    pause = replacedPause;
  }
  if (pause) {
    pause(length);
  } else {
    std::this_thread::sleep_for(length);
  }
}

void replaceDockPause(Pause pause) {
  std::lock_guard guard(pauseMutex);
  replacedPause = std::move(pause);
}

}  // namespace vedad
