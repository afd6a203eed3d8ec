// Starts the real program as an installed copy with a staged release.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "core/json.hpp"
#include "support.hpp"
#include "update/stage.hpp"

extern char** environ;

namespace vedad {
namespace {

using namespace std::chrono_literals;

const std::string kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

struct Installed {
  test::TempDir dir;
  std::string folder = dir / "cache/KR570 Vedad/Updates";
  std::string log = dir / "stderr";
  std::string record = dir / "setup-record";
  pid_t pid = -1;

  explicit Installed(const std::string& staged) {
    boost::json::object o;
    o["InstallLocation"] = std::filesystem::path(VEDAD_EXE).parent_path().string();
    o["DisplayVersion"] = "1.2.9";
    o["UpdateBase"] = "https://127.0.0.1:1/rel/";  // refused at once: no network is reached
    o["Verifier"] = dir / "verifier";
    test::writeText(dir / "config/KR570Vodur/uninstall.json", json::encode(o));
    test::writeText(dir / "verifier", "#!/bin/sh\n[ \"$KR570_SETUP_SHA\" = " + kHash + " ]\n",
                    true);
    test::writeText(folder + "/latest.json",
                    R"({"version":")" + staged + R"(","sha256":")" + kHash + "\"}");
    test::writeText(
        folder + "/" + kSetupName,
        "#!/bin/sh\n{ echo \"$*\"; pwd; } > '" + record + "'\ntouch '" + record + ".done'\n", true);
  }

  ~Installed() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  void start() {
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + dir / "config",
                                 "XDG_CACHE_HOME=" + dir / "cache", "TALVIK_DATA=" + dir / "data",
                                 "HOME=" + dir.path()};
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      if (!entry.starts_with("XDG_") && !entry.starts_with("TALVIK_DATA=") &&
          !entry.starts_with("HOME=")) {
        env.push_back(entry);
      }
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = VEDAD_EXE;
    char* argv[] = {exe.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // The exit status, or -1 when the program still runs after the time.
  int wait(std::chrono::milliseconds time) {
    for (auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms)) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  bool logged(const std::string& text, std::chrono::milliseconds time) {
    for (auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms)) {
      if (test::readText(log).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(ProcessUpdate, HandsOverToVerifiedNewerRelease) {
  Installed in("1.3.0");
  in.start();
  EXPECT_EQ(in.wait(10s), 0);
  for (int i = 0; i < 500 && !test::exists(in.record + ".done"); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(test::readText(in.record), "/S /KR570Restart\n" + in.folder + "\n");
  EXPECT_EQ(test::names(in.folder), std::vector<std::string>{kSetupName});
  // Nothing started: no dashboard line, no show saved.
  EXPECT_EQ(test::readText(in.log).find("http://127.0.0.1:45120/"), std::string::npos);
  EXPECT_FALSE(test::exists(in.dir / "data"));
}

TEST(ProcessUpdate, RunsOnWhenStagedReleaseIsNotNewer) {
  Installed in("1.2.9");
  in.start();
  ASSERT_TRUE(in.logged("http://127.0.0.1:45120/", 10s)) << test::readText(in.log);
  EXPECT_TRUE(test::names(in.folder).empty());
  EXPECT_FALSE(test::exists(in.record));
  ::kill(in.pid, SIGTERM);
  EXPECT_EQ(in.wait(10s), 0);
}

}  // namespace
}  // namespace vedad
