#pragma once
// A pseudo-terminal as a real serial device: the program opens the slave by its name through
// the real port opener, the test reads what arrives on the master.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "line_settings.hpp"
#include "support/timing.hpp"

namespace vedad::testing {

class Pty {
 public:
  Pty() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) name_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    closeMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& name() const { return name_; }
  int slave() const { return slave_; }
  // Unplugging the adapter: the slave's next write fails.
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // The test's own slave descriptor, so that only the program holds the port.
  void closeSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }
  // Reads and drops whatever comes until the last writer has closed the port.
  bool waitHangUp(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    uint8_t buf[4096];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        tail_.insert(tail_.end(), buf, buf + n);
        if (tail_.size() > 4096) tail_.erase(tail_.begin(), tail_.end() - 4096);
        continue;
      }
      if (n < 0 && errno == EAGAIN) continue;
      return true;
    }
    return false;
  }
  // The last bytes waitHangUp saw.
  const std::vector<uint8_t>& tail() const { return tail_; }

  // Reads count bytes, giving up only when none comes for a long while (a loaded machine may be
  // slow to write them; while no writer has the port open (EIO) it keeps waiting for one); then
  // whatever else arrives within `more`, which shows that nothing more came.
  std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds more = {}) {
    std::vector<uint8_t> out;
    readUntil(out, count, std::chrono::steady_clock::now() + kLateBy, true);
    if (more.count() > 0) readUntil(out, SIZE_MAX, std::chrono::steady_clock::now() + more, false);
    return out;
  }

 private:
  // Reads into out until it holds count bytes or the time is up; quiet: each byte moves the
  // time on.
  void readUntil(std::vector<uint8_t>& out, std::size_t count,
                 std::chrono::steady_clock::time_point until, bool quiet) {
    const auto wait = until - std::chrono::steady_clock::now();
    uint8_t buf[4096];
    while (out.size() < count && std::chrono::steady_clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
      if (n > 0) {
        out.insert(out.end(), buf, buf + n);
        if (quiet) until = std::chrono::steady_clock::now() + wait;
      } else if (n < 0 && errno == EIO) {
        ::usleep(5000);
      } else if (n == 0 || errno != EAGAIN) {
        break;
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  std::vector<uint8_t> tail_;
};

}  // namespace vedad::testing
