// The real program with a pseudo-terminal standing in for a USB-DMX adapter. In a private mount
// namespace the machine's tty class and /dev are replaced by small trees, so the port list sees
// a USB port (the pseudo-terminal's slave), a built-in one, and udev's by-id link.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dmx/pty.hpp"
#include "platform/serial_port.hpp"
#include "support/process.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";

bool bindMount(const std::string& from, const std::string& to, unsigned long flags = 0) {
  return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | flags, nullptr) == 0;
}

// A private /dev (the few nodes the program needs, the pseudo-terminals) and tty class.
::testing::AssertionResult privateDevices() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
    return ::testing::AssertionFailure() << "needs a private mount namespace (root, or "
                                            "scripts/isolated): "
                                         << std::strerror(errno);
  }
  const fs::path dev = fs::temp_directory_path() / ("vedad-dev-" + std::to_string(::getpid()));
  fs::create_directories(dev);
  if (::mount("tmpfs", dev.c_str(), "tmpfs", 0, nullptr) != 0) {
    return ::testing::AssertionFailure() << "tmpfs: " << std::strerror(errno);
  }
  for (const char* node : {"null", "zero", "random", "urandom", "tty"}) {
    std::ofstream(dev / node) << "";
    if (!bindMount(std::string("/dev/") + node, dev / node)) {
      return ::testing::AssertionFailure() << node << ": " << std::strerror(errno);
    }
  }
  fs::create_directories(dev / "pts");
  // New pseudo-terminals come from the bound devpts instance, whose names are under /dev/pts.
  fs::create_symlink("pts/ptmx", dev / "ptmx");
  fs::create_directories(dev / "serial/by-id");
  if (!bindMount("/dev/pts", dev / "pts", MS_REC) || !bindMount(dev, "/dev", MS_REC) ||
      ::mount("tmpfs", "/sys/class/tty", "tmpfs", 0, nullptr) != 0) {
    return ::testing::AssertionFailure() << "mounts: " << std::strerror(errno);
  }
  // /dev holds the tree now; its first place is left as empty as it was found.
  ::umount2(dev.c_str(), MNT_DETACH);
  fs::remove(dev);
  // A built-in port, listed by the system but not USB.
  fs::create_symlink("../../devices/platform/soc/fe201000.serial/tty/ttyAMA0",
                     "/sys/class/tty/ttyAMA0");
  return ::testing::AssertionSuccess();
}

// The adapter appears as `tty` (the pseudo-terminal's slave) with its by-id link.
void plug(testing::Pty& pty, const std::string& tty) {
  const std::string node = "/dev/" + tty;
  std::ofstream(node) << "";
  ASSERT_TRUE(bindMount(pty.name(), node)) << std::strerror(errno);
  pty.closeSlave();
  fs::create_symlink(
      "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/" + tty + "/tty/" + tty,
      "/sys/class/tty/" + tty);
  fs::create_symlink("../../" + tty, kById);
}

void unplug(const std::string& tty) {
  ::umount(("/dev/" + tty).c_str());
  fs::remove("/dev/" + tty);
  fs::remove("/sys/class/tty/" + tty);
  fs::remove(kById);
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ProcessOutput, TheRememberedAdapterIsFoundUnderItsLastingNameAndClosedAtShutdown) {
  ASSERT_TRUE(privateDevices());
  const fs::path data = fs::temp_directory_path() / ("vedad-procout-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data / "Talvik");
  const std::string byIdChoice = R"({"Port":")" + kById + R"(","Mode":"open"})";

  struct Case {
    const char* name;
    std::string tty;
    std::string stored;
  } cases[] = {
      // An earlier version stored the device path; it is known by its by-id name now.
      {"old device path", "ttyUSB3", R"({"Port":"/dev/ttyUSB3","Mode":"open"})"},
      // Plugged into another socket, the adapter gets another number, the same by-id name.
      {"other socket", "ttyUSB5", byIdChoice},
  };
  for (const Case& c : cases) {
    testing::Pty pty;
    plug(pty, c.tty);
    EXPECT_EQ(platform::ports(), std::vector<std::string>{kById}) << c.name;
    std::ofstream(data / "Talvik" / "output.json") << c.stored;

    testing::Process program({"--headless"}, {{"TALVIK_DATA", data.string()}});
    ASSERT_TRUE(program.started());
    // The start's zero frame, then a frame every 40 ms; the start leaves the rig blacked out.
    const auto frames = pty.read(513 * 10, 3000ms);
    ASSERT_EQ(frames.size(), 513u * 10) << c.name << ": " << program.err();
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](uint8_t b) { return b == 0; }));

    program.signal(SIGTERM);
    EXPECT_TRUE(pty.waitHangUp(3000ms)) << c.name << ": the port is closed at shutdown";
    EXPECT_EQ(program.wait(), 0);
    ASSERT_GE(pty.tail().size(), 513u);
    EXPECT_TRUE(
        std::all_of(pty.tail().end() - 513, pty.tail().end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(readText(data / "Talvik" / "output.json"), byIdChoice)
        << c.name << ": the choice is kept under the lasting name";
    unplug(c.tty);
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace vedad
