#include "platform/thread_priority.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace vedad::platform {

namespace {
// Enough below the clock's nice value that the clock wins nearly every contested slice.
constexpr int kLowerBy = 10;
constexpr int kRaisedNice = -10;
}  // namespace

void lowerThreadPriority() {
  // With a thread id, PRIO_PROCESS reaches this thread alone.
  const id_t self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return;
  ::setpriority(PRIO_PROCESS, self, now + kLowerBy);
}

bool raiseThreadPriority() {
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kRaisedNice) == 0;
}

void preciseTimers() {
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace vedad::platform
