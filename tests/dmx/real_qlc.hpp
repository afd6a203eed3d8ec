#pragma once
// The real QLC+ from Debian, started headless with its web interface through scripts/qlcplus,
// in a private network namespace when the test may make one (so port 9999 is its own).
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "support/spawn.hpp"

namespace vedad::testing {

class RealQLC {
 public:
  RealQLC() {
    isolate();
    home_ =
        std::filesystem::temp_directory_path() / ("vedad-qlcplus-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
  }
  ~RealQLC() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // Starts QLC+ and waits until it takes websocket connections; the error says why not.
  std::optional<std::string> start() {
    if (listening()) return "port 9999 is already taken (another QLC+?); stop it first";
    std::string script = std::string(VEDAD_SOURCE_DIR) + "/scripts/qlcplus";
    std::string log = (home_ / "qlcplus.log").string();
    std::string home = home_.string();
    int rc = testing::spawnLogged(pid_, {script, home}, log);
    if (rc != 0) return "cannot run scripts/qlcplus: " + std::string(std::strerror(rc));
    // The first start may install QLC+.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "QLC+ could not start on this machine:\n" + readLog();
      }
      // It takes connections a moment before its web interface answers them.
      if (listening() && !channels(1, 1).empty()) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "QLC+ did not answer on port 9999:\n" + readLog();
  }

  // Simple Desk values of universe 1, channels first to first + count - 1, by channel.
  std::map<int, int> channels(int first, int count) {
    namespace websocket = boost::beast::websocket;
    using tcp = boost::asio::ip::tcp;
    std::map<int, int> out;
    boost::system::error_code ec;
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), 9999}, ec);
    if (ec) return out;
    websocket::stream<tcp::socket> ws(std::move(socket));
    ws.handshake("127.0.0.1:9999", "/qlcplusWS", ec);
    if (ec) return out;
    ws.text(true);
    std::string ask =
        "QLC+API|getChannelsValues|1|" + std::to_string(first) + "|" + std::to_string(count);
    ws.write(boost::asio::buffer(ask), ec);
    boost::beast::flat_buffer buffer;
    while (!ec) {
      buffer.clear();
      ws.read(buffer, ec);
      std::string text = boost::beast::buffers_to_string(buffer.data());
      const std::string prefix = "QLC+API|getChannelsValues|";
      if (ec || !text.starts_with(prefix)) continue;
      // channel|value|type, one triple per channel
      std::vector<std::string> parts;
      std::stringstream ss(text.substr(prefix.size()));
      for (std::string p; std::getline(ss, p, '|');) parts.push_back(p);
      for (std::size_t i = 0; i + 1 < parts.size(); i += 3) {
        out[std::stoi(parts[i])] = std::stoi(parts[i + 1]);
      }
      break;
    }
    // QLC+ never answers a close frame: just drop the connection.
    ws.next_layer().close(ec);
    return out;
  }

 private:
  // A network namespace of our own: a QLC+ another test run started cannot answer here.
  static void isolate() {
    if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return;
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
      ifr.ifr_flags |= IFF_UP;
      ::ioctl(fd, SIOCSIFFLAGS, &ifr);
    }
    ::close(fd);
  }

  static bool listening() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    boost::system::error_code ec;
    s.connect({boost::asio::ip::make_address("127.0.0.1"), 9999}, ec);
    return !ec;
  }

  std::string readLog() {
    std::ifstream in(home_ / "qlcplus.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::filesystem::path home_;
  pid_t pid_ = -1;
};

}  // namespace vedad::testing
