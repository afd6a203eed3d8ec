#include "cmd/start.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "core/app.hpp"
#include "platform/env.hpp"
#include "platform/hid.hpp"
#include "platform/listener.hpp"
#include "platform/log.hpp"
#include "platform/signals.hpp"
#include "surface/keep_alive.hpp"
#include "surface/watch.hpp"
#include "update/updates.hpp"

namespace vedad {

std::string showPath() {
  std::string base;
  if (auto data = platform::getEnv("TALVIK_DATA"); data && !data->empty()) {
    base = *data;
  } else {
    base = platform::userConfigDir();
  }
  return (std::filesystem::path(base) / "Talvik" / "show.json").string();
}

int runProgram(const std::vector<std::string>& args) {
  platform::blockStopSignals();

  const bool headless = std::find(args.begin(), args.end(), "--headless") != args.end();

  boost::asio::io_context io;
  auto listener = platform::listenLoopback(io, kListenPort);
  if (!listener) {
    // Another instance holds the port: it is the running one.
    return 0;
  }

  // Shared with the long-running tasks, which are never stopped and end with the process.
  std::shared_ptr<App> app =
      newApp(showPath(), Ports{.scan = {}, .open = {}, .hid = platform::hidapiDevices()});

  if (!headless && beginUpdates(*app)) {
    // The setup program runs now and restarts the program itself.
    listener->close();
    return 0;
  }

  std::thread([app] { keepAlive(*app); }).detach();
  // Input reports go to key dispatch; until it is connected here they are read and dropped.
  ReportHandler keyDispatchNotConnected;
  std::thread([app, handler = std::move(keyDispatchNotConnected)] {
    watch(*app, handler);
  }).detach();

  platform::watchStopSignals([&app] { app->quit.post(StopReason::interrupt); });
  platform::logLine(kDashboardURL);

  StopReason reason = app->quit.wait();
  if (reason == StopReason::quit) {
    // Lets the quit reply reach the dashboard before the server closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  listener->close();

  {
    auto live = app->lock();
    save(*live);
  }
  return 0;
}

}  // namespace vedad
