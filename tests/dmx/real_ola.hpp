#pragma once
// A real olad for one test: its own configuration folder with only the dummy plugin on (its
// output port stands for a node), its own RPC port on 127.0.0.1, run as nobody since it
// refuses root. Only where the loopback is the only network (scripts/isolated).
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/client/OlaClient.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPSocket.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "support/spawn.hpp"

namespace vedad::testing {

// Whether this process's network has nothing but the loopback, as in scripts/isolated.
inline bool privateNetwork() {
  std::ifstream dev("/proc/self/net/dev");
  std::string line;
  int interfaces = 0;
  bool loopback = false;
  for (int n = 0; std::getline(dev, line); ++n) {
    if (n < 2) continue;  // the two header lines
    ++interfaces;
    auto name = line.substr(0, line.find(':'));
    name.erase(0, name.find_first_not_of(' '));
    loopback = loopback || name == "lo";
  }
  return interfaces == 1 && loopback;
}

// One short connection to olad: patching the dummy port and reading a universe back.
class OlaPeek {
 public:
  explicit OlaPeek(uint16_t port) {
    socket_.reset(ola::network::TCPSocket::Connect(
        ola::network::IPV4SocketAddress(ola::network::IPV4Address::Loopback(), port)));
    if (!socket_) return;
    client_ = std::make_unique<ola::client::OlaClient>(socket_.get());
    if (!client_->Setup()) {
      client_.reset();
      return;
    }
    ss_.AddReadDescriptor(socket_.get());
  }
  ~OlaPeek() {
    if (socket_ && client_) ss_.RemoveReadDescriptor(socket_.get());
    if (client_) client_->Stop();
  }

  // The dummy device's output port (device 1, port 0) to or off the universe.
  bool patch(unsigned universe, bool on = true) {
    if (!client_) return false;
    bool ok = false;
    client_->Patch(1, 0, ola::client::OUTPUT_PORT, on ? ola::client::PATCH : ola::client::UNPATCH,
                   universe, ola::NewSingleCallback(this, &OlaPeek::done, &ok));
    wait();
    return ok;
  }

  // The universe as olad holds it; nothing when it has none or does not answer.
  std::optional<std::vector<uint8_t>> fetch(unsigned universe) {
    if (!client_) return std::nullopt;
    std::optional<std::vector<uint8_t>> out;
    client_->FetchDMX(universe, ola::NewSingleCallback(this, &OlaPeek::dmx, &out));
    wait();
    return out;
  }

 private:
  void wait() {
    ss_.RegisterSingleTimeout(10000,
                              ola::NewSingleCallback(&ss_, &ola::io::SelectServer::Terminate));
    ss_.Run();
  }
  void done(bool* ok, const ola::client::Result& r) {
    *ok = r.Success();
    ss_.Terminate();
  }
  void dmx(std::optional<std::vector<uint8_t>>* out, const ola::client::Result& r,
           const ola::client::DMXMetadata&, const ola::DmxBuffer& data) {
    if (r.Success()) {
      std::vector<uint8_t> v(data.Size());
      for (unsigned i = 0; i < data.Size(); ++i) v[i] = data.Get(i);
      *out = std::move(v);
    }
    ss_.Terminate();
  }

  ola::io::SelectServer ss_;
  std::unique_ptr<ola::network::TCPSocket> socket_;
  std::unique_ptr<ola::client::OlaClient> client_;
};

class RealOlad {
 public:
  RealOlad() : port_(freePort()) {
    static int n = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("vedad-olad-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // An unreadable configuration counts as missing to olad, which then enables every plugin.
    ::chmod(dir_.c_str(), 0755);
  }
  ~RealOlad() {
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  uint16_t port() const { return port_; }

  // Starts olad with the universe patched to the dummy port; false when it does not come up
  // within 10 s.
  bool start(unsigned patched = 1) {
    writeConfig();
    const std::string log = (dir_ / "olad.log").string();
    std::vector<std::string> args;
    if (::geteuid() == 0) args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    args.insert(args.end(), {"olad", "-c", dir_.string(), "-r", std::to_string(port_), "--no-http",
                             "--no-register-with-dns-sd", "-l", "2"});
    // setpriv execs olad, so the pid is the daemon's.
    int rc = testing::spawnLogged(pid_, std::move(args), log, true);
    if (rc != 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      // The RPC port opens a little before the dummy device exists: patching proves both.
      OlaPeek peek(port_);
      if (peek.patch(patched)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    kill();
    return false;
  }

  void signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string log() const {
    std::ifstream in(dir_ / "olad.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  static uint16_t freePort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(
        io, {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(0)});
    return a.local_endpoint().port();
  }

  void writeConfig() {
    // Every plugin of Debian's olad but the dummy stays off: nothing claims a serial adapter or
    // sends to the network.
    for (const char* p :
         {"artnet",  "e131",    "espnet",           "ftdidmx", "gpio",     "karate",   "kinet",
          "milinst", "opendmx", "openpixelcontrol", "osc",     "pathport", "renard",   "sandnet",
          "shownet", "spi",     "stageprofi",       "uartdmx", "usbdmx",   "usbserial"}) {
      put(std::string("ola-") + p + ".conf", "enabled = false\n");
    }
    put("ola-dummy.conf",
        "enabled = true\ndummy_device_count = 1\nnetwork_device_count = 0\ndimmer_count = 0\n"
        "dimmer_subdevice_count = 0\nmoving_light_count = 0\nadvanced_dimmer_count = 0\n"
        "sensor_device_count = 0\nack_timer_count = 0\n");
    // A restarted daemon forgets its patches, so each test patches what it needs.
    std::filesystem::remove(dir_ / "ola-universe.conf");
    std::filesystem::remove(dir_ / "ola-port.conf");
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
      giveToNobody(e.path(), *nobody);
    }
    giveToNobody(dir_, *nobody);
  }

  // A file olad may not write would show up only as a daemon that never answers.
  static void giveToNobody(const std::filesystem::path& path, const passwd& nobody) {
    if (::chown(path.c_str(), nobody.pw_uid, nobody.pw_gid) != 0) {
      throw std::system_error(errno, std::generic_category(), "chown " + path.string());
    }
  }

  void put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  std::filesystem::path dir_;
  uint16_t port_;
  pid_t pid_ = -1;
};

}  // namespace vedad::testing
