// The real program played from a MIDI controller over JACK, its light read from a
// pseudo-terminal standing in for the USB-DMX adapter.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dmx/pty.hpp"
#include "midi/jack_server.hpp"
#include "support/process.hpp"
#include "support/usb_adapter.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Reads frames until one matches, for at most limit; the frames begin at the first break the
// program sent, which the pty shows as a zero byte, so whole frames are counted from the
// start of the stream. Each read waits for a whole frame, however slowly it comes.
bool frameWhere(testing::Pty& pty, const std::function<bool(const std::vector<uint8_t>&)>& want,
                std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    auto frame = pty.read(513);
    if (frame.size() == 513 && want(frame)) return true;
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

TEST(ProcessMidi, AControllerPlaysTheRigThroughJack) {
  const Status devices = testing::privateDevices();
  ASSERT_TRUE(devices) << devices.error().text();
  test::JackServer jack;
  ASSERT_TRUE(jack.ready());
  const fs::path data =
      fs::temp_directory_path() / ("vedad-procmidi-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data / "Talvik");
  std::ofstream(data / "Talvik" / "output.json")
      << R"({"Port":")" << testing::kAdapterById << R"(","Mode":"open"})";
  // A fader on the master and a pad on restore, learned in an earlier run.
  std::ofstream(data / "Talvik" / "midi.json") << R"({"Off": [], "Bindings": [
    {"Port": "ctl:out", "Kind": "cc", "Channel": 1, "Number": 7, "Target": "master"},
    {"Port": "ctl:out", "Kind": "note", "Channel": 1, "Number": 36, "Target": "restore"}]})";
  testing::Pty pty;
  ASSERT_TRUE(testing::plugAdapter(pty.name(), "ttyUSB0"));
  pty.closeSlave();

  RtMidiOut ctl(RtMidi::UNIX_JACK, "ctl");
  ctl.openVirtualPort("out");
  testing::Process program({"--headless"},
                           {{"TALVIK_DATA", data.string()}, {"JACK_DEFAULT_SERVER", jack.name()}});
  ASSERT_TRUE(program.started());
  auto lit = [](const std::vector<uint8_t>& f) {
    return std::any_of(f.begin() + 1, f.end(), [](uint8_t b) { return b != 0; });
  };
  // Started blacked out.
  ASSERT_TRUE(frameWhere(
      pty, [&](const auto& f) { return !lit(f); }, 30s))
      << program.err();
  auto send = [&](std::vector<uint8_t> m) { ctl.sendMessage(&m); };
  // The pad is pressed until the program has found the controller and the light comes.
  bool on = false;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       !on && std::chrono::steady_clock::now() < until;) {
    send({0x90, 36, 127});
    send({0x90, 36, 0});
    on = frameWhere(pty, lit, 200ms);
  }
  ASSERT_TRUE(on) << program.err();
  // The master fader, picked up at the show's master by one sweep across it, then down.
  send({0xB0, 7, 0});
  send({0xB0, 7, 127});
  send({0xB0, 7, 0});
  ASSERT_TRUE(frameWhere(
      pty, [&](const auto& f) { return !lit(f); }, 30s))
      << program.err();
  send({0xB0, 7, 127});
  ASSERT_TRUE(frameWhere(pty, lit, 30s)) << program.err();

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  testing::unplugAdapter("ttyUSB0");
  fs::remove_all(data);
}

}  // namespace
}  // namespace vedad
