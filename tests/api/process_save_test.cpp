// The real program on a disk whose flushes hang: the light and the dashboard go on, one write
// at a time (the show's and the settings'), and a kill leaves the last complete show.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "base/json.hpp"
#include "dmx/pty.hpp"
#include "support.hpp"
#include "support/process.hpp"
#include "support/timing.hpp"
#include "support/usb_adapter.hpp"

namespace vedad::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::eventually;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The master of the show on disk; -1 while it is missing or does not read.
int masterOnDisk(const fs::path& show) {
  auto doc = json::parse(readAll(show));
  if (!doc || !doc->is_object() || !doc->as_object().contains("Master")) return -1;
  return static_cast<int>(doc->at("Master").to_number<int64_t>());
}

TEST(ProcessSave, AHangingFlushStopsNeitherTheLightNorTheDashboardAndAKillKeepsTheLastShow) {
  const Status devices = testing::privateDevices();
  ASSERT_TRUE(devices) << devices.error().text();
  testing::Pty pty;
  const Status plugged = testing::plugAdapter(pty.name(), "ttyUSB3");
  ASSERT_TRUE(plugged) << plugged.error().text();
  pty.closeSlave();

  TempDir data;
  const fs::path talvik = fs::path(data.path()) / "Talvik";
  const fs::path show = talvik / "show.json";
  const std::string gate = data.path() + "/gate";
  fs::create_directories(talvik);
  std::ofstream(talvik / "output.json")
      << R"({"Port":")" << testing::kAdapterById << R"(","Mode":"open"})";
  std::string asan = "verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS")) asan = std::string(given) + ":" + asan;
  testing::Process program({"--headless"}, {{"TALVIK_DATA", data.path()},
                                            {"LD_PRELOAD", VEDAD_FSYNC_GATE_LIB},
                                            {"VEDAD_FSYNC_GATE", gate},
                                            {"ASAN_OPTIONS", asan}});
  ASSERT_TRUE(program.waitForError("http://127.0.0.1:45120/")) << program.err();
  ASSERT_EQ(pty.read(513 * 3).size(), 513u * 3) << program.err();

  changeMaster(kPort, 11);
  ASSERT_TRUE(eventually([&] { return masterOnDisk(show) == 11; }));

  auto hang = [&](int master, int flush) {
    std::ofstream(gate) << "";
    changeMaster(kPort, master);
    ASSERT_TRUE(eventually([&] { return fs::exists(gate + "." + std::to_string(flush)); }))
        << "the save reaches its flush";
  };
  // Frames keep coming while the flush hangs: the flush is held until two seconds' worth of
  // frames (50 at 40 ms) came, and a frame clock that waited for it would send none. The
  // dashboard is answered meanwhile.
  auto lightGoesOn = [&](int onDisk) {
    (void)pty.read(0, 200ms);  // what was sent before the flush began to hang
    ASSERT_EQ(pty.read(513 * 50).size(), 513u * 50) << "the frames stopped";
    EXPECT_EQ(call(kPort, "GET", "/state", pageHeaders()).status, 200);
    EXPECT_EQ(masterOnDisk(show), onDisk) << "the held flush ended early";
  };

  hang(22, 1);
  changeMaster(kPort, 33);
  lightGoesOn(11);
  EXPECT_FALSE(fs::exists(gate + ".2")) << "a second write began beside the hanging one";
  fs::remove(gate);
  EXPECT_TRUE(eventually([&] { return masterOnDisk(show) == 33; }))
      << "the newest show follows the one that hung";

  // A settings file waits for the disk the same way: the music input chosen while its flush
  // hangs, the light and the dashboard go on, and the file is there once the disk is back.
  const fs::path music = talvik / "music.json";
  std::ofstream(gate) << "";
  EXPECT_EQ(post(kPort, R"({"Op":"musicInput","Port":"Line In","Mode":"mono"})").status, 200);
  ASSERT_TRUE(eventually([&] { return fs::exists(gate + ".2"); })) << "the write reaches its flush";
  lightGoesOn(33);
  EXPECT_FALSE(fs::exists(music)) << "the held flush ended early";
  fs::remove(gate);
  EXPECT_TRUE(eventually([&] { return readAll(music).find("Line In") != std::string::npos; }));

  hang(44, 3);
  lightGoesOn(33);
  program.signal(SIGKILL);
  program.wait();
  fs::remove(gate);
  EXPECT_EQ(masterOnDisk(show), 33) << "the last complete show";
  testing::unplugAdapter("ttyUSB3");
}

}  // namespace
}  // namespace vedad::test
