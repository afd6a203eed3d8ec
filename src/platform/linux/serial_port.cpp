#include "platform/serial_port.hpp"

// termios2 (any baud rate) comes from the kernel headers, which clash with <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "platform/linux/device_access.hpp"
#include "platform/sleep.hpp"

namespace vedad::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kWriteLimit = 300ms;
constexpr auto kBreak = 1ms;
constexpr auto kMarkAfterBreak = 100us;
// One byte of DMX on the line: 11 bits at 250 kbaud.
constexpr Duration kByteOnLine = 44us;
constexpr Duration kDrainPollMin = 50us;

Error systemError(int code) {
  return Error(std::strerror(code));
}

// One open port. Only the application's open output holds it, and only under the
// application lock, so it needs no lock of its own.
class SerialPort final : public Serial {
 public:
  explicit SerialPort(int fd) : fd_(fd) {}
  ~SerialPort() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status sendBreak() override {
    if (::ioctl(fd_, TIOCSBRK) != 0) return std::unexpected(systemError(errno));
    sleepAtLeast(kBreak);
    if (::ioctl(fd_, TIOCCBRK) != 0) return std::unexpected(systemError(errno));
    sleepAtLeast(kMarkAfterBreak);
    return {};
  }

  // The driver's output queue, looked at again after the time its bytes take on the line (at
  // most a millisecond): the break ioctl would wait for it without a limit, and a fixed 1 ms
  // poll added up to a millisecond to the frame's break.
  Result<bool> drain(std::chrono::milliseconds limit) override {
    if (fd_ < 0) return std::unexpected(systemError(EBADF));
    const Instant deadline = Clock::now() + limit;
    for (;;) {
      int queued = 0;
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return std::unexpected(systemError(errno));
      if (queued <= 0) return true;
      if (Clock::now() >= deadline) return false;
      sleepAtLeast(std::clamp<Duration>(queued * kByteOnLine, kDrainPollMin, 1ms));
    }
  }

  Status close() override {
    int fd = std::exchange(fd_, -1);
    if (fd < 0) return {};
    if (::close(fd) != 0) return std::unexpected(systemError(errno));
    return {};
  }

  // One write of the whole buffer; what the port has not taken after 300 ms stays unsent.
  Result<std::size_t> write(std::span<const uint8_t> bytes) override {
    if (fd_ < 0) return std::unexpected(systemError(EBADF));
    const Instant deadline = Clock::now() + kWriteLimit;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return std::unexpected(systemError(errno));
      auto left = deadline - Clock::now();
      if (left <= Duration::zero()) break;
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timespec wait{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
      pollfd p{fd_, POLLOUT, 0};
      if (::ppoll(&p, 1, &wait, nullptr) < 0 && errno != EINTR) {
        return std::unexpected(systemError(errno));
      }
    }
    return done;
  }

 private:
  int fd_;
};

// The line settings of a DMX adapter: raw 8-bit bytes, no parity, no flow control of any kind.
termios2 lineSettings(termios2 t, bool open) {
  const speed_t baud = open ? 250000 : 57600;
  t.c_iflag = IGNBRK;  // the port is never read
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT) | (open ? CSTOPB : 0);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

namespace {

// The links in byIdDir by the device each leads to; the first in byte order wins.
std::map<std::filesystem::path, std::string> linksById(const std::string& byIdDir) {
  std::map<std::filesystem::path, std::string> links;
  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(byIdDir, ec)) {
    entries.push_back(entry.path());
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& link : entries) {
    auto device = std::filesystem::canonical(link, ec);
    if (!ec) links.emplace(device, link.string());
  }
  return links;
}

std::string nameIn(const std::map<std::filesystem::path, std::string>& links,
                   const std::string& port) {
  std::error_code ec;
  auto device = std::filesystem::canonical(port, ec);
  if (ec) return port;
  auto it = links.find(device);
  return it == links.end() ? port : it->second;
}

}  // namespace

std::vector<std::string> usbPortNames(const std::vector<ListedPort>& listed,
                                      const std::string& byIdDir) {
  const auto links = linksById(byIdDir);
  std::vector<std::string> names;
  // Built-in and virtual serial ports have no adapter behind them.
  for (const ListedPort& port : listed) {
    if (port.Usb) names.push_back(nameIn(links, port.Path));
  }
  return sortPorts(std::move(names), false);
}

std::string lastingPortName(const std::string& port, const std::string& byIdDir) {
  if (port.starts_with(byIdDir)) return port;
  return nameIn(linksById(byIdDir), port);
}

std::vector<std::string> ports() {
  std::vector<ListedPort> listed;
  sp_port** list = nullptr;
  if (sp_list_ports(&list) != SP_OK) return {};
  for (sp_port** p = list; *p != nullptr; ++p) {
    if (const char* name = sp_get_port_name(*p)) {
      listed.push_back({name, sp_get_port_transport(*p) == SP_TRANSPORT_USB});
    }
  }
  sp_free_port_list(list);
  return usbPortNames(listed);
}

// libserialport lists the ports, but its opening insists on modem-control lines, which
// pseudo-terminals (and so the tests) lack; the line is therefore set up here directly.
Result<SerialPtr> openPort(const std::string& port, const std::string& mode) {
  int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    return fail(openFailureText(std::strerror(code), code, DeviceKind::serial));
  }
  auto failed = [fd](int code) -> Result<SerialPtr> {
    ::close(fd);
    return std::unexpected(systemError(code));
  };
  if (!::isatty(fd)) return failed(ENOTTY);
  // Exclusive, like a COM port: a second opener (this program or another) is refused.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return failed(errno == EWOULDBLOCK ? EBUSY : errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return failed(errno);
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) return failed(errno);
  t = lineSettings(t, mode == "open");
  if (::ioctl(fd, TCSETS2, &t) != 0) return failed(errno);
  // DTR and RTS off; a device without modem-control lines has nothing to switch.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    return failed(errno);
  }
  return std::make_shared<SerialPort>(fd);
}

}  // namespace vedad::platform
