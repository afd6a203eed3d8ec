// The real program with a pseudo-terminal standing in for a USB-DMX adapter: a serial port the
// machine lists is covered, in a private mount namespace, by the pseudo-terminal's slave.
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

TEST(ProcessOutput, TheRememberedPortIsReconnectedAndClosedAtShutdown) {
  std::vector<std::string> listed = platform::ports();
  auto port = std::find_if(listed.begin(), listed.end(),
                           [](const std::string& p) { return fs::exists(p); });
  if (port == listed.end()) FAIL() << "no serial port is listed here to stand in for an adapter";
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
    FAIL() << "needs a private mount namespace (root, or scripts/isolated): "
           << std::strerror(errno);
  }
  testing::Pty pty;
  ASSERT_EQ(::mount(pty.name().c_str(), port->c_str(), nullptr, MS_BIND, nullptr), 0)
      << std::strerror(errno);
  pty.closeSlave();

  const fs::path data = fs::temp_directory_path() / ("vedad-procout-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data / "Talvik");
  const std::string remembered = R"({"Port":")" + *port + R"(","Mode":"open"})";
  std::ofstream(data / "Talvik" / "output.json") << remembered;

  testing::Process program({"--headless"}, {{"TALVIK_DATA", data.string()}});
  ASSERT_TRUE(program.started());
  // The start's zero frame, then a frame every 40 ms; the start leaves the rig blacked out.
  const auto frames = pty.read(513 * 10, 3000ms);
  ASSERT_EQ(frames.size(), 513u * 10) << program.err();
  EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](uint8_t b) { return b == 0; }));

  program.signal(SIGTERM);
  EXPECT_TRUE(pty.waitHangUp(3000ms)) << "the port is closed at shutdown";
  EXPECT_EQ(program.wait(), 0);
  ASSERT_GE(pty.tail().size(), 513u);
  EXPECT_TRUE(
      std::all_of(pty.tail().end() - 513, pty.tail().end(), [](uint8_t b) { return b == 0; }));
  std::ifstream in(data / "Talvik" / "output.json");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, remembered) << "the same choice is not written again";
  fs::remove_all(data);
}

}  // namespace
}  // namespace vedad
