#pragma once
// A JACK server with the dummy driver, named for this test run alone, as the real MIDI
// transport of the tests (these machines have no ALSA sequencer). Linux only: it needs a
// private mount namespace (root, or scripts/isolated).
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/spawn.hpp"
#include "support/timing.hpp"

namespace vedad::test {

class JackServer {
 public:
  // The dummy driver's rate and period: MIDI wants a short period, audio the rate of its files.
  explicit JackServer(int rate = 48000, int period = 128) {
    if (!ownSharedMemory()) return;
    name_ = "vedad-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++);
    testing::spawnLogged(pid_,
                         {"jackd", "-n", name_, "-d", "dummy", "-r", std::to_string(rate), "-p",
                          std::to_string(period)},
                         "/dev/null");
    // The server answers once its socket is there.
    const std::string socket = "/dev/shm/jack_" + name_ + "_" + std::to_string(::getuid()) + "_0";
    ready_ = pid_ > 0 && testing::eventually([&] { return std::filesystem::exists(socket); });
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
