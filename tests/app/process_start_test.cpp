// Runs the real program: single instance, signals, the data folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/build_version.hpp"
#include "cmd/start.hpp"
#include "support/process.hpp"

namespace vedad {
namespace {

namespace fs = std::filesystem;
using testing::Process;

// Gives each test an empty folder that the real program, run as a child process, uses as its data
// root. The program's own files go in a Talvik folder inside it.
class ProcessStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test programs running at once apart. Tests within one program share
    // the path, so it is emptied first, also of what a run that died before TearDown left under
    // the same id.
    data = fs::temp_directory_path() / ("vedad-start-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
  }
  void TearDown() override { fs::remove_all(data); }
  // PATH holds no browser, so a normal start opens nothing on this machine.
  std::map<std::string, std::string> env() {
    return {{"TALVIK_DATA", data.string()}, {"PATH", data.string()}};
  }

  fs::path data;
};

TEST_F(ProcessStart, SecondStartEndsAndLeavesTheFirstRunning) {
  Process first({"--headless"}, env());
  // Waiting for the logged address makes sure the first start is up before the next one comes;
  // without it the two would race for which of them stays.
  ASSERT_TRUE(first.waitForError("http://127.0.0.1:45120/")) << first.err();
  EXPECT_TRUE(first.err().ends_with(" http://127.0.0.1:45120/\n"));
  // The date itself is not compared, just the length: 20 characters of date, time and spaces, 23
  // of address and the newline make 44, so a second log line would fail here.
  EXPECT_EQ(first.err().size(), std::string("2026/12/22 00:00:00 http://127.0.0.1:45120/\n").size())
      << "one log line with the date and time prefix";

  Process headless({"extra", "--headless"}, env());
  EXPECT_EQ(headless.wait(), 0);
  EXPECT_EQ(headless.out(), "");
  EXPECT_EQ(headless.err(), "");

  Process normal({}, env());
  EXPECT_EQ(normal.wait(), 0);

  Process key({"key"}, env());  // "key" alone is a normal start
  EXPECT_EQ(key.wait(), 0);

  // Checked before the signal, so that the exit below answers SIGTERM and not one of the three
  // later starts.
  EXPECT_TRUE(first.running());
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0);
}

TEST_F(ProcessStart, HelpAndVersionAnswerWithoutStarting) {
  const std::string version = "KR570 Vedad " + std::string(kBuildVersion) + "\n";
  struct Case {
    std::vector<std::string> args;
    bool help;
  };
  // Both options work after other words. The last case carries both, and --help wins: the help
  // text is expected, not the version line.
  for (const Case& c : std::vector<Case>{{{"--version"}, false},
                                         {{"--headless", "extra", "--version"}, false},
                                         {{"--help"}, true},
                                         {{"extra", "--help", "--version"}, true}}) {
    const std::string name = ::testing::PrintToString(c.args);
    Process p(c.args, env());
    // A start would keep running and log the dashboard's address.
    ASSERT_EQ(p.wait(), 0) << name;
    EXPECT_EQ(p.err(), "") << name;
    if (c.help) {
      for (const char* part : {"key <동작>", "--headless", "TALVIK_DATA", "--version"}) {
        EXPECT_NE(p.out().find(part), std::string::npos) << name << " lacks " << part;
      }
      EXPECT_NE(p.out().find((data / "Talvik").string()), std::string::npos) << p.out();
    } else {
      EXPECT_EQ(p.out(), version) << name;
    }
  }
  EXPECT_FALSE(fs::exists(data / "Talvik")) << "nothing was started or saved";
}

// The fixture command: a JSON line per mode that can be patched, why on the error output for
// one that cannot; a file it cannot read is named with its fault, and the status is 1.
TEST_F(ProcessStart, TheFixtureCommandPrintsEachModeAndNamesAFault) {
  const std::string qxf = std::string(VEDAD_SOURCE_DIR) + "/tests/fixtures/qxf/";
  Process good({"fixture", qxf + "American-DJ-Micro-Wash-RGBW.qxf"}, env());
  // A mode that cannot be patched does not fail the command: one is refused on the error output,
  // five are printed, and the status is still 0.
  ASSERT_EQ(good.wait(std::chrono::seconds(5)), 0);
  std::vector<std::string> lines;
  std::istringstream out(good.out());
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << good.out();
  EXPECT_EQ(lines[4], R"({"Name":"Micro Wash RGBW","Address":1,"Layout":"RGBW---D","Group":0,)"
                      R"("Maker":"American DJ","Model":"Micro Wash RGBW","Mode":"8 Channel"})");
  EXPECT_EQ(good.err(),
            "모드 ‘1 Channel’을(를) 가져올 수 없습니다 · 밝기나 색 채널이 없어 밝기를 조절할 수 "
            "없습니다\n");

  const std::string missing = (data / "없음.qxf").string();
  Process bad({"fixture", missing}, env());
  EXPECT_EQ(bad.wait(std::chrono::seconds(5)), 1);
  EXPECT_EQ(bad.out(), "");
  EXPECT_EQ(bad.err(), "조명 정의 파일이 없습니다: " + missing + "\n");
  EXPECT_FALSE(fs::exists(data / "Talvik")) << "nothing was started or saved";
}

TEST_F(ProcessStart, StopSignalsEndCleanlyAndLeaveAnUnchangedShowAlone) {
  fs::create_directories(data / "Talvik");
  const std::string show = "{\"Master\": 5}";  // not a valid show: it must stay untouched
  for (int sig : {SIGINT, SIGTERM}) {
    std::ofstream(data / "Talvik" / "show.json") << show;
    // The temporary stream above closed at the end of its statement, so the text is written out
    // before the time is read.
    auto before = fs::last_write_time(data / "Talvik" / "show.json");
    Process p({"--headless"}, env());
    ASSERT_TRUE(p.waitForError("http://127.0.0.1:45120/")) << p.err();
    p.signal(sig);
    EXPECT_EQ(p.wait(), 0) << sig;
    // Equal text alone would not do: a save of the same bytes would pass that check, but it would
    // move the write time.
    EXPECT_EQ(fs::last_write_time(data / "Talvik" / "show.json"), before);
    std::ifstream in(data / "Talvik" / "show.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, show);
    EXPECT_FALSE(fs::exists(data / "Talvik" / "show.json.tmp"));
  }
}

TEST(ShowPath, DataFolder) {
  struct Case {
    const char* data;  // nullptr: unset
    const char* xdg;
    const char* home;
    std::string want;
  };
  // The rows walk down the order of sources: TALVIK_DATA, XDG_CONFIG_HOME, .config under HOME,
  // then a path relative to the working directory. A relative XDG_CONFIG_HOME is passed over, so
  // the third row lands in /home/a/.config.
  const Case cases[] = {
      {"/srv/show", "/x", "/home/a", "/srv/show/Talvik/show.json"},
      {"", "/x", "/home/a", "/x/Talvik/show.json"},
      {nullptr, "relative", "/home/a", "/home/a/.config/Talvik/show.json"},
      {nullptr, nullptr, "/home/a", "/home/a/.config/Talvik/show.json"},
      {nullptr, nullptr, nullptr, "Talvik/show.json"},
  };
  // setenv needs a real string, so nullptr goes to unsetenv. The loop sets all three variables for
  // each row, so none carries over from the row before.
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  };
  for (const Case& c : cases) {
    set("TALVIK_DATA", c.data);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(showPath(), c.want);
  }
}

}  // namespace
}  // namespace vedad
