/*
 * Runs the program as a child process with its output and errors sent to two temporary files,
 * which the test can read while it runs. The constructor builds the environment and spawns;
 * waiting, the running check and the search for error text all poll through wait(), which collects
 * the exit status once and keeps it. The destructor relies on that kept status to decide whether a
 * child is left to kill.
 */
#pragma once
// Starts the real program for process-level tests and watches what it does.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vedad::testing {

class Process {
 public:
  // env: variables to set ("" value sets it empty); unset: variables to remove.
  Process(std::vector<std::string> args, std::map<std::string, std::string> env = {},
          std::vector<std::string> unset = {}) {
    // The process ID keeps parallel test programs apart, the counter the children of one program.
    static int counter = 0;
    auto base = std::filesystem::temp_directory_path() /
                ("vedad-proc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    outPath_ = base.string() + ".out";
    errPath_ = base.string() + ".err";
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      // Inherited entries that env replaces are dropped, so no name appears twice. A name in both
      // env and unset ends up set, since env is added afterwards.
      if (env.count(name) || std::find(unset.begin(), unset.end(), name) != unset.end()) continue;
      envs.push_back(entry);
    }
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    args.insert(args.begin(), VEDAD_EXE);
    // These point into the strings of args and envs, so both lists must be complete by now:
    // growing one later could leave the pointers dangling.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The test runner may block signals; the child starts with a clean mask.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&pid_, VEDAD_EXE, &fa, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }

  ~Process() {
    // Once the status is collected the system may reuse the process ID, so only an uncollected
    // child is killed; waiting for it then leaves no zombie.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(outPath_);
    std::filesystem::remove(errPath_);
  }

  bool started() const { return pid_ > 0; }

  // The exit status once the process ended within the time, else nothing.
  // The default is generous: a start under a sanitizer on a loaded machine takes seconds.
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int st = 0;
      pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        // Death by a signal is reported as a shell does: exit code 3 gives 3, SIGKILL (9) gives
        // 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      // Checked after the poll, so a limit of 0 still asks once, which running() relies on.
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
  }

  bool running() { return !wait(std::chrono::milliseconds(0)); }

  // Waits until standard error holds text.
  bool waitForError(const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (err().find(text) != std::string::npos) return true;
      // Read again after the end: the text may have been written between the first look and the
      // exit.
      if (!running()) return err().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void signal(int sig) { ::kill(pid_, sig); }

  std::string out() const { return read(outPath_); }
  std::string err() const { return read(errPath_); }

 private:
  // Opens the file afresh each time, so it returns everything written so far, or an empty string
  // if the file cannot be opened.
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string outPath_, errPath_;
};

}  // namespace vedad::testing
