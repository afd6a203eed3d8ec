// A disk whose flushes hang, preloaded into the program (LD_PRELOAD): fsync and fdatasync wait
// while the file VEDAD_FSYNC_GATE names exists. Each flush that starts waiting leaves the file
// "<gate>.<n>" (n = 1, 2, ...), so a test sees how many were held.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

std::atomic<int> held{0};

void waitAtGate() {
  const char* gate = std::getenv("VEDAD_FSYNC_GATE");
  if (gate == nullptr || ::access(gate, F_OK) != 0) return;
  const std::string mark = std::string(gate) + "." + std::to_string(++held);
  ::close(::open(mark.c_str(), O_WRONLY | O_CREAT, 0600));
  while (::access(gate, F_OK) == 0) ::usleep(5000);
}

using Flush = int (*)(int);

Flush real(const char* name) {
  return reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const Flush next = real("fsync");
  waitAtGate();
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  static const Flush next = real("fdatasync");
  waitAtGate();
  return next(fd);
}
