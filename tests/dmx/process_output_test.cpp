// The real program with a pseudo-terminal standing in for a USB-DMX adapter; the port list
// sees it beside a built-in port, under udev's by-id link.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dmx/pty.hpp"
#include "platform/serial_port.hpp"
#include "support/process.hpp"
#include "support/usb_adapter.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kById = testing::kAdapterById;

void plug(testing::Pty& pty, const std::string& tty) {
  const Status plugged = testing::plugAdapter(pty.name(), tty);
  ASSERT_TRUE(plugged) << plugged.error().text();
  pty.closeSlave();
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ProcessOutput, TheRememberedAdapterIsFoundUnderItsLastingNameAndClosedAtShutdown) {
  const Status devices = testing::privateDevices();
  ASSERT_TRUE(devices) << devices.error().text();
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
    const auto frames = pty.read(513 * 10);
    ASSERT_EQ(frames.size(), 513u * 10) << c.name << ": " << program.err();
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](uint8_t b) { return b == 0; }));

    program.signal(SIGTERM);
    EXPECT_TRUE(pty.waitHangUp(testing::kLateBy)) << c.name << ": the port is closed at shutdown";
    EXPECT_EQ(program.wait(), 0);
    ASSERT_GE(pty.tail().size(), 513u);
    EXPECT_TRUE(
        std::all_of(pty.tail().end() - 513, pty.tail().end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(readText(data / "Talvik" / "output.json"), byIdChoice)
        << c.name << ": the choice is kept under the lasting name";
    testing::unplugAdapter(c.tty);
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace vedad
