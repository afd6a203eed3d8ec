#include "platform/thread_priority.hpp"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vedad::platform {

namespace {
// Enough below the clock's nice value that the clock wins nearly every contested slice.
constexpr int kLowerBy = 10;
constexpr int kRaisedNice = -10;
// A modest real-time priority, as audio servers ask for: above every normal thread, below the
// kernel's own and the sound system's.
constexpr int kRealTime = 10;

bool realTimeAt(const id_t self, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // Reset on fork: nothing this thread might start inherits the real-time class.
  const int policy = SCHED_RR | SCHED_RESET_ON_FORK;
  return ::sched_setscheduler(static_cast<pid_t>(self), policy, &param) == 0;
}

bool realTime(const id_t self) {
  if (realTimeAt(self, kRealTime)) return true;
  // Without the privilege the limit decides (RLIMIT_RTPRIO, e.g. from a limits.d entry).
  rlimit allowed{};
  if (::getrlimit(RLIMIT_RTPRIO, &allowed) != 0 || allowed.rlim_cur == 0) return false;
  return realTimeAt(self, static_cast<int>(std::min<rlim_t>(allowed.rlim_cur, kRealTime)));
}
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
  const id_t self = static_cast<id_t>(::gettid());
  if (realTime(self)) return true;
  return ::setpriority(PRIO_PROCESS, self, kRaisedNice) == 0;
}

void preciseTimers() {
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace vedad::platform
