#include "cmd/start.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "app/app.hpp"
#include "app/frame_clock.hpp"
#include "app/key_press.hpp"
#include "app/output_control.hpp"
#include "base/build_version.hpp"
#include "cmd/key_command.hpp"
#include "http/handler.hpp"
#include "http/http_server.hpp"
#include "platform/browser.hpp"
#include "platform/env.hpp"
#include "platform/hid.hpp"
#include "platform/listener.hpp"
#include "platform/log.hpp"
#include "platform/memory.hpp"
#include "platform/serial_port.hpp"
#include "platform/signals.hpp"
#include "surface/display.hpp"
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

namespace {

bool given(const std::vector<std::string>& args, std::string_view flag) {
  return std::find(args.begin() + std::min<std::size_t>(args.size(), 1), args.end(), flag) !=
         args.end();
}

std::string usage() {
  return "사용법: kr570-vedad [--headless]\n"
         "       kr570-vedad key <동작>\n"
         "       kr570-vedad --help | --version\n"
         "\n"
         "  --headless    브라우저 창과 자동 업데이트 없이 시작합니다\n"
         "  key <동작>    실행 중인 프로그램에 동작 하나를 보냅니다 (장면 번호, black, restore,\n"
         "                cue-go, ...)\n"
         "\n"
         "쇼와 출력 설정은 $TALVIK_DATA/Talvik 에, TALVIK_DATA 가 없으면 사용자 설정 폴더의\n"
         "Talvik 에 저장됩니다. 지금은: " +
         std::filesystem::path(showPath()).parent_path().string() + "\n";
}

}  // namespace

int runProgram(const std::vector<std::string>& args) {
  if (args.size() > 2 && args[1] == "key") return runKey(args[2]);
  // Both answer before anything starts: no port, no browser, no device.
  if (given(args, "--help")) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (given(args, "--version")) {
    std::printf("KR570 Vedad %.*s\n", static_cast<int>(kBuildVersion.size()), kBuildVersion.data());
    return 0;
  }
  platform::blockStopSignals();
  platform::ignoreBrokenPipes();
  platform::keepLargeBlocksApart();

  const bool headless = given(args, "--headless");

  boost::asio::io_context io;
  auto listener = platform::listenLoopback(io, kListenPort);
  if (!listener) {
    // Another instance holds the port: it is the running one, so show its dashboard.
    if (!headless) (void)platform::launch(kDashboardURL);
    return 0;
  }

  // Shared with the long-running tasks, which are never stopped and end with the process.
  std::shared_ptr<App> app = newApp(showPath(), Ports{.Scan = platform::ports,
                                                      .Open = platform::openPort,
                                                      .Hid = platform::hidapiDevices(),
                                                      .Lasting = [](const std::string& port) {
                                                        return platform::lastingPortName(port);
                                                      }});

  if (!headless && beginUpdates(*app)) {
    // The setup program runs now and restarts the program itself.
    listener->close();
    return 0;
  }

  startSavedOutput(*app);

  auto server = HttpServer::start(*listener, handler(*app), HttpLimits{}, screen(*app), roles());
  std::thread([app] { tick(*app); }).detach();
  std::thread([app] { watchPorts(*app); }).detach();
  std::thread([app] { watchOla(*app); }).detach();
  std::thread([app] { keepAlive(*app); }).detach();
  // Every input report of the dock and the pad goes to key dispatch.
  ReportHandler keyDispatch = [app](bool dock, std::span<const uint8_t> bytes) {
    report(*app, dock, bytes);
  };
  std::thread([app, handler = std::move(keyDispatch)] { watch(*app, handler); }).detach();
  std::thread([app] { display(*app); }).detach();
  std::thread([app] { runBackups(*app); }).detach();

  platform::watchStopSignals([&app] { app->Quit.post(StopReason::interrupt); });
  platform::logLine(kDashboardURL);
  if (!headless) {
    if (auto r = platform::launch(kDashboardURL); !r) platform::logLine(r.error().text());
  }

  StopReason reason = app->Quit.wait();
  if (reason == StopReason::quit) {
    // Lets the quit reply reach the dashboard before the server closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  server->close();

  {
    // The fixtures go dark before the show is taken for the last save, with nothing in between.
    auto live = app->lock();
    stopOutput(*live);
    if (auto text = takeSave(*live)) app->Saver.offer(std::move(*text));
  }
  // The last save ends before the program does.
  if (auto written = app->Saver.flush()) {
    if (!*written) platform::logLine(written->error().text());
    savedAs(*app->lock(), *written);
  }
  writeBackups(*app);
  return 0;
}

}  // namespace vedad
