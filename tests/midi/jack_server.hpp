#pragma once
// A JACK server with the dummy driver, named for this test run alone, as the real MIDI
// transport of the tests (these machines have no ALSA sequencer). Linux only: it needs a
// private mount namespace (root, or scripts/isolated).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace vedad::test {

class JackServer {
 public:
  JackServer() {
    if (!ownSharedMemory()) return;
    name_ = "vedad-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++);
    std::string n = name_;
    std::vector<std::string> args = {"jackd", "-n", n, "-d", "dummy", "-r", "48000", "-p", "128"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "jackd", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The server answers once its socket is there.
    const std::string socket = "/dev/shm/jack_" + name_ + "_" + std::to_string(::getuid()) + "_0";
    for (int i = 0; i < 200 && pid_ > 0 && !std::filesystem::exists(socket); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ready_ = std::filesystem::exists(socket);
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
  }
  ~JackServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

 private:
  // JACK registers every server of the machine in /dev/shm, with room for a handful, which
  // other runs on a shared machine (and servers that died) fill: the test, the server and
  // the program it starts get shared memory of their own. Once per process: the JACK library
  // keeps the registry it first met.
  static bool ownSharedMemory() {
    static const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                            ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0;
    return own;
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace vedad::test
