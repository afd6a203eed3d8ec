#include "cmd/start.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "app/app.hpp"
#include "app/display.hpp"
#include "app/frame_clock.hpp"
#include "app/keep_alive.hpp"
#include "app/key_press.hpp"
#include "app/midi_watch.hpp"
#include "app/music.hpp"
#include "app/output_control.hpp"
#include "app/watch.hpp"
#include "base/build_version.hpp"
#include "cmd/fixture_command.hpp"
#include "cmd/key_command.hpp"
#include "cmd/tempo_command.hpp"
#include "http/handler.hpp"
#include "http/http_server.hpp"
#include "platform/browser.hpp"
#include "platform/env.hpp"
#include "platform/hid.hpp"
#include "platform/listener.hpp"
#include "platform/log.hpp"
#include "platform/memory.hpp"
#include "platform/midi.hpp"
#include "platform/paths.hpp"
#include "platform/serial_port.hpp"
#include "platform/signals.hpp"
#include "platform/tls.hpp"
#include "remote/remote.hpp"
#include "remote/settings_api.hpp"
#include "update/updates.hpp"

namespace vedad {

std::string showPath() {
  std::string base;
  if (auto data = platform::getEnv("TALVIK_DATA"); data && !data->empty()) {
    base = *data;
  } else {
    base = platform::userConfigDir();
  }
  return platform::utf8FromPath(platform::pathFromUtf8(base) / "Talvik" / "show.json");
}

namespace {

bool given(const std::vector<std::string>& args, std::string_view flag) {
  return std::find(args.begin() + std::min<std::size_t>(args.size(), 1), args.end(), flag) !=
         args.end();
}

std::string usage() {
  return "사용법: kr570-vedad [--headless]\n"
         "       kr570-vedad key <동작>\n"
         "       kr570-vedad fixture <파일.qxf>\n"
         "       kr570-vedad tempo <파일.wav>\n"
         "       kr570-vedad --help | --version\n"
         "\n"
         "  --headless    브라우저 창과 자동 업데이트 없이 시작합니다\n"
         "  key <동작>    실행 중인 프로그램에 동작 하나를 보냅니다 (장면 번호, black, restore,\n"
         "                cue-go, ...)\n"
         "  fixture <파일> QLC+ 조명 정의의 모드마다 패치될 조명을 JSON 한 줄로 보여 줍니다\n"
         "  tempo <파일>  WAV 파일의 템포와 박자를 1초마다 JSON 한 줄로 출력합니다\n"
         "\n"
         "쇼와 출력 설정은 $TALVIK_DATA/Talvik 에, TALVIK_DATA 가 없으면 사용자 설정 폴더의\n"
         "Talvik 에 저장됩니다. 지금은: " +
         platform::utf8FromPath(platform::pathFromUtf8(showPath()).parent_path()) + "\n";
}

// How long a port still held by the connections of a copy that just ended is waited for.
constexpr auto kPortPatience = std::chrono::seconds(5);

// Whether a copy listens on the port: it accepts a connection.
bool copyAnswers(boost::asio::io_context& io) {
  boost::asio::ip::tcp::socket probe(io);
  boost::system::error_code ec;
  probe.connect({boost::asio::ip::make_address_v4("127.0.0.1"), kListenPort}, ec);
  return !ec;
}

// The port, or nothing when another copy runs. A copy that has just ended may hold the port for
// a moment through its last connections (Windows refuses the bind until they are gone) while
// nobody answers on it: then the bind is tried again.
Result<std::optional<boost::asio::ip::tcp::acceptor>> claimPort(boost::asio::io_context& io) {
  const auto until = std::chrono::steady_clock::now() + kPortPatience;
  for (;;) {
    auto listener = platform::listenLoopback(io, kListenPort);
    if (listener) return std::optional(std::move(*listener));
    if (copyAnswers(io)) return std::nullopt;
    if (std::chrono::steady_clock::now() >= until) return std::unexpected(listener.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int runProgram(const std::vector<std::string>& args) {
  platform::prepareTls();
  if (args.size() > 2 && args[1] == "key") return runKey(args[2]);
  if (args.size() > 2 && args[1] == "fixture") return runFixture(args[2]);
  if (args.size() > 2 && args[1] == "tempo") return runTempo(args[2], stdout);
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
  auto claimed = claimPort(io);
  if (!claimed) {
    platform::logLine(claimed.error().text());
    return 1;
  }
  if (!*claimed) {
    // Another instance answers on the port: it is the running one, so show its dashboard.
    if (!headless) (void)platform::launch(kDashboardURL);
    return 0;
  }
  auto& listener = *claimed;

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

  // The phone remote, off unless the operator switched it on; its own listener and limits.
  Remote remote(*app, RemoteOptions{.Folder = platform::utf8FromPath(
                                        platform::pathFromUtf8(showPath()).parent_path())});
  remote.startSaved();

  auto server = HttpServer::start(*listener, withRemote(remote, handler(*app)), HttpLimits{},
                                  withRemote(remote, screen(*app)), roles());
  std::thread([app] { tick(*app); }).detach();
  // The music tempo listens on its own task; the lock is taken once a beat.
  std::thread([app, inputs = platform::portAudioInputs()] {
    listenToMusic(*app, *inputs);
  }).detach();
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
  std::thread([app] { watchMidi(*app, platform::systemMidi()); }).detach();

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
  remote.close();

  {
    // The fixtures go dark before the show is taken for the last save, with nothing in between.
    auto live = app->lock();
    stopOutput(*live);
    if (auto text = takeSave(*live)) queueWrite(*live, FileKind::show, live->Save.Path, *text);
    offerWrites(*app, std::exchange(live->Writes, {}));
  }
  // The last saves end before the program does.
  for (const FileWritten& w : app->Files.flush()) {
    if (!w.Outcome) platform::logLine(w.Outcome.error().text());
    fileWritten(*app->lock(), w);
  }
  writeBackups(*app);
  return 0;
}

}  // namespace vedad
