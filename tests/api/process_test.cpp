// The real program: start-up, the key command, the browser window and the ways it ends.
// Holds the fixed port, so these run one at a time under scripts/isolated.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "support.hpp"
#include "support/process.hpp"
#include "support/timing.hpp"

namespace vedad::test {
namespace {

using namespace std::chrono_literals;

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder for PATH holding a fake browser that notes its arguments, one start per line.
struct FakeBrowser {
  explicit FakeBrowser(const std::string& name = "chromium") {
    script = dir.path() + "/" + name;
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> " << dir.path() << "/starts\n";
    ::chmod(script.c_str(), 0755);
  }
  std::string starts() const { return readAll(dir.path() + "/starts"); }
  // Waits for the browser's start to be noted.
  std::string awaitStarts(std::size_t lines) const {
    testing::eventually([&] {
      std::string s = starts();
      return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) >= lines;
    });
    return starts();
  }
  TempDir dir;
  std::string script;
};

using Env = std::map<std::string, std::string>;

// A running program with its own data folder.
struct Instance {
  explicit Instance(std::vector<std::string> args = {"--headless"}, Env env = {})
      : program(std::move(args), withData(std::move(env))) {}
  Env withData(Env env) {
    env["TALVIK_DATA"] = data.path();
    return env;
  }
  bool ready() { return program.waitForError("http://127.0.0.1:45120/"); }
  TempDir data;
  testing::Process program;
};

TEST(ProcessQuit, ReplyArrivesThenTheProgramEndsOnce) {
  Instance i;
  ASSERT_TRUE(i.ready());
  const auto sent = std::chrono::steady_clock::now();
  Reply first = post(kPort, R"({"Op":"quit"})");
  // Answered within the program's last moments, or too late for them (a slow machine): never
  // refused, and it ends the program no second time.
  Reply second = post(kPort, R"({"Op":"quit"})");
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(second.status == 200 || second.status == 0) << second.status;
  EXPECT_EQ(i.program.wait(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 120ms) << "the reply had its time to go out";
  EXPECT_EQ(call(kPort, "GET", "/state", pageHeaders()).status, 0);
}

// The port the ended copy leaves is taken at once, not mistaken for a copy still running.
TEST(ProcessQuit, AStartRightAfterTheEndServes) {
  {
    Instance first;
    ASSERT_TRUE(first.ready());
    ASSERT_EQ(call(kPort, "GET", "/state", pageHeaders()).status, 200);
    EXPECT_EQ(post(kPort, R"({"Op":"quit"})").status, 200);
    EXPECT_EQ(first.program.wait(), 0);
  }
  Instance next;
  EXPECT_TRUE(next.ready()) << next.program.err();
  next.program.signal(SIGTERM);
  EXPECT_EQ(next.program.wait(), 0);
}

TEST(ProcessQuit, ChangedShowIsSavedOnEveryWayOut) {
  struct {
    const char* what;
    int sig;  // 0: the quit request
  } const cases[] = {{"quit", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance i;
    ASSERT_TRUE(i.ready());
    changeMaster(kPort, 37);
    if (c.sig == 0) {
      EXPECT_EQ(post(kPort, R"({"Op":"quit"})").status, 200);
    } else {
      i.program.signal(c.sig);
    }
    EXPECT_EQ(i.program.wait(), 0);
    auto saved = boost::json::parse(readAll(i.data.path() + "/Talvik/show.json"));
    EXPECT_EQ(saved.at("Master"), 37);
  }
}

TEST(ProcessKey, TriggersTheRunningInstance) {
  Instance i;
  ASSERT_TRUE(i.ready());
  testing::Process key({"key", "black"}, {});
  EXPECT_EQ(key.wait(), 0);
  EXPECT_EQ(key.err(), "");
  EXPECT_EQ(stateOf(call(kPort, "GET", "/state", pageHeaders())).at("Black"), true);
  i.program.signal(SIGTERM);
  EXPECT_EQ(i.program.wait(), 0);
}

TEST(ProcessKey, WithoutAnInstanceFailsAndLogs) {
  TempDir data;
  testing::Process key({"key", "black"}, {{"TALVIK_DATA", data.path()}});
  EXPECT_EQ(key.wait(), 1);
  EXPECT_NE(key.err().find("http://127.0.0.1:45120/api"), std::string::npos) << key.err();
  // The key command never becomes an instance and never creates the data folder.
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

TEST(ProcessKey, RefusedActionLogsTheDispatchersMessage) {
  Instance i;
  ASSERT_TRUE(i.ready());
  Reply direct = post(kPort, R"({"Op":"trigger","Key":"no-such-action"})");
  ASSERT_EQ(direct.status, 400);
  testing::Process key({"key", "no-such-action"}, {});
  EXPECT_EQ(key.wait(), 1);
  // The log line is the reply's text (its newline not doubled) after the date and time.
  std::string log = key.err();
  ASSERT_GE(log.size(), direct.body.size());
  EXPECT_EQ(log.substr(log.size() - direct.body.size()), direct.body) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  i.program.signal(SIGTERM);
  EXPECT_EQ(i.program.wait(), 0);
}

TEST(ProcessBrowser, NormalStartsOpenTheDashboard) {
  FakeBrowser browser;
  Instance first({}, {{"PATH", browser.dir.path()}});
  ASSERT_TRUE(first.ready());
  EXPECT_EQ(browser.awaitStarts(1), "--app=http://127.0.0.1:45120/\n");

  testing::Process headless({"--headless"}, {{"PATH", browser.dir.path()}});
  EXPECT_EQ(headless.wait(), 0);
  testing::Process again({}, {{"PATH", browser.dir.path()}});
  EXPECT_EQ(again.wait(), 0);
  EXPECT_EQ(browser.awaitStarts(2),
            "--app=http://127.0.0.1:45120/\n--app=http://127.0.0.1:45120/\n");
  EXPECT_TRUE(first.program.running());
  first.program.signal(SIGINT);
  EXPECT_EQ(first.program.wait(), 0);
}

TEST(ProcessBrowser, FallsBackToTheDefaultBrowserAndRunsOnWithout) {
  FakeBrowser opener("xdg-open");
  {
    // "key" alone is not the key command.
    Instance i({"key"}, {{"PATH", opener.dir.path()}});
    ASSERT_TRUE(i.ready());
    EXPECT_EQ(opener.awaitStarts(1), "http://127.0.0.1:45120/\n");
    i.program.signal(SIGTERM);
    EXPECT_EQ(i.program.wait(), 0);
  }
  TempDir empty;
  Instance none({}, {{"PATH", empty.path()}});
  ASSERT_TRUE(none.ready());
  EXPECT_EQ(stateOf(call(kPort, "GET", "/state", pageHeaders())).at("Rev"), 1);
  none.program.signal(SIGTERM);
  EXPECT_EQ(none.program.wait(), 0);
  EXPECT_NE(none.program.err().find("브라우저"), std::string::npos) << none.program.err();
}

}  // namespace
}  // namespace vedad::test
