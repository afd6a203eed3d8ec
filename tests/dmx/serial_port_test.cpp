/*
 * Tests the serial port layer on Linux without an adapter: pseudo-terminals stand in for devices,
 * and a temporary folder tree for device files and their links. Most port tests open a Pty's slave
 * by name through platform::openPort and act through the returned port; the outcome is then read
 * from the master, the slave's line settings, the error text or the count of open descriptors.
 * Tests that need a Pty or a folder make their own, so none depends on another.
 */
#include "platform/serial_port.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "platform/sleep.hpp"
#include "pty.hpp"
#include "support/timing.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using testing::Pty;

std::size_t openFiles() {
  std::size_t n = 0;
  // The iterator's own descriptor on the folder is counted too, the same in each call, so a count
  // means something only when compared with another.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Device files and udev's by-id links, as real files in a temporary tree.
TEST(SerialPorts, OnlyUsbPortsAreListedUnderTheirLastingNames) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("vedad-byid-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "dev");
  fs::create_directories(root / "by-id");
  for (const char* tty : {"ttyS0", "ttyUSB0", "ttyUSB1", "ttyACM0"}) {
    std::ofstream(root / "dev" / tty) << "";
  }
  const std::string byId = (root / "by-id").string();
  const std::string ftdi = byId + "/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";
  const std::string acm = byId + "/usb-DMXking_ultraDMX_Micro_0001-if00";
  fs::create_symlink("../dev/ttyUSB1", ftdi);  // relative, as udev makes them
  fs::create_symlink(root / "dev" / "ttyACM0", acm);
  // ttyUSB7 was never created, so this link leads nowhere and must not turn up as a port.
  fs::create_symlink("../dev/ttyUSB7", byId + "/usb-gone-if00-port0");  // unplugged
  const auto dev = [&](const char* tty) { return (root / "dev" / tty).string(); };

  const std::vector<platform::ListedPort> listed = {{dev("ttyS0"), false},
                                                    {dev("ttyUSB1"), true},
                                                    {dev("ttyUSB0"), true},
                                                    {dev("ttyACM0"), true}};
  // Expected in ascending order of the final names, not in the order listed: ttyACM0 is listed
  // last but its by-id name comes first.
  EXPECT_EQ(platform::usbPortNames(listed, byId),
            (std::vector<std::string>{acm, ftdi, dev("ttyUSB0")}))
      << "the built-in port is left out; by-id names where udev made one";
  EXPECT_EQ(platform::usbPortNames({}, byId), std::vector<std::string>{});
  // A missing by-id folder is no failure; the port keeps its device name.
  EXPECT_EQ(platform::usbPortNames({{dev("ttyUSB1"), true}}, (root / "none").string()),
            std::vector<std::string>{dev("ttyUSB1")});

  const std::pair<std::string, std::string> remembered[] = {
      {dev("ttyUSB1"), ftdi},  // stored by an earlier version: now known by its by-id name
      {ftdi, ftdi},
      {dev("ttyUSB0"), dev("ttyUSB0")},  // no by-id link
      {"/dev/ttyUSB9", "/dev/ttyUSB9"},  // not plugged in
  };
  for (const auto& [stored, now] : remembered) {
    EXPECT_EQ(platform::lastingPortName(stored, byId), now) << stored;
  }
  fs::remove_all(root);
}

TEST(SerialPorts, OpeningSetsTheLineForTheMode) {
  struct Case {
    std::string mode;
    unsigned baud;
    int stopBits;
  } cases[] = {{"open", 250000, 2}, {"pro", 57600, 1}, {"anything", 57600, 1}};
  for (const auto& c : cases) {
    // A new Pty for each mode, so settings left by the previous case cannot pass for this one's.
    Pty pty;
    auto port = platform::openPort(pty.name(), c.mode);
    ASSERT_TRUE(port) << port.error().text();
    // Line settings belong to the terminal and not to one descriptor, so the test's own slave
    // descriptor shows what openPort set.
    auto line = testing::readLineSettings(pty.slave());
    EXPECT_EQ(line.baud, c.baud) << c.mode;
    EXPECT_EQ(line.dataBits, 8) << c.mode;
    EXPECT_EQ(line.stopBits, c.stopBits) << c.mode;
    EXPECT_FALSE(line.parity) << c.mode;
    EXPECT_FALSE(line.hardwareFlow) << c.mode;
    EXPECT_FALSE(line.softwareFlow) << c.mode;
    EXPECT_FALSE(line.outputProcessing) << c.mode;
    EXPECT_TRUE((*port)->close());
  }
}

TEST(SerialPorts, BytesArriveUnchanged) {
  Pty pty;
  auto port = platform::openPort(pty.name(), "open");
  ASSERT_TRUE(port) << port.error().text();
  // Every byte value, newlines and flow-control characters included.
  std::vector<uint8_t> bytes(513);
  // The value wraps after 255: 513 bytes are 0 to 255 twice and one more 0.
  std::iota(bytes.begin(), bytes.end(), 0);
  ASSERT_TRUE((*port)->sendBreak());
  auto n = (*port)->write(bytes);
  ASSERT_TRUE(n) << n.error().text();
  EXPECT_EQ(*n, bytes.size());
  // Reading on for 200 ms would catch extra bytes, such as a carriage return added to a newline.
  EXPECT_EQ(pty.read(bytes.size(), 200ms), bytes);
  EXPECT_TRUE((*port)->close());
}

TEST(SerialPorts, OpeningFailuresLeaveNothingOpen) {
  Pty pty;
  auto first = platform::openPort(pty.name(), "open");
  ASSERT_TRUE(first);
  const std::size_t before = openFiles();
  // The Pty's own slave descriptor did not stop the first open; it is the first port that makes
  // this one busy.
  auto second = platform::openPort(pty.name(), "open");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "Device or resource busy");
  EXPECT_EQ(openFiles(), before);

  auto missing = platform::openPort("/dev/vedad-no-such-port", "pro");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory");
  EXPECT_EQ(openFiles(), before);

  // Not a terminal at all.
  auto plain = platform::openPort("/dev/null", "open");
  ASSERT_FALSE(plain);
  EXPECT_EQ(openFiles(), before);

  ASSERT_TRUE((*first)->close());
  auto again = platform::openPort(pty.name(), "open");
  EXPECT_TRUE(again) << "a closed port opens again";
}

TEST(SerialPorts, AStuckWriteGivesUpWithTheBytesTaken) {
  Pty pty;  // the master is never read, so the pty's buffer fills up
  auto port = platform::openPort(pty.name(), "pro");
  ASSERT_TRUE(port);
  std::vector<uint8_t> bytes(518, 0x55);
  Result<std::size_t> n = 0;
  const auto start = Clock::now();
  // Full writes return 518 and the loop goes on; the first short one or an error ends it.
  for (int i = 0; i < 1000; ++i) {
    n = (*port)->write(bytes);
    if (!n || *n != bytes.size()) break;
  }
  ASSERT_TRUE(n) << n.error().text();
  // Running out of time is not an error here: the result carries the bytes taken, fewer than the
  // 518 offered.
  EXPECT_LT(*n, bytes.size());
  EXPECT_LT(Clock::now() - start, 300ms + testing::kLateBy) << "one write gives up after 300 ms";
}

TEST(SerialPorts, UnpluggedPortFailsToWrite) {
  Pty pty;
  auto port = platform::openPort(pty.name(), "open");
  ASSERT_TRUE(port);
  // Closing the master hangs up the terminal, so a write to the slave fails with EIO although its
  // descriptor is still open.
  pty.closeMaster();
  std::vector<uint8_t> bytes(513, 0);
  auto n = (*port)->write(bytes);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().text(), "Input/output error");
  EXPECT_TRUE((*port)->close());
}

TEST(SerialPorts, SleepNeverEndsEarly) {
  // Just the lower bound is checked, since a loaded machine may wake the thread late.
  for (Duration d : {Duration(100us), Duration(1ms)}) {
    for (int i = 0; i < 20; ++i) {
      auto start = Clock::now();
      platform::sleepAtLeast(d);
      EXPECT_GE(Clock::now() - start, d);
    }
  }
}

}  // namespace
}  // namespace vedad
