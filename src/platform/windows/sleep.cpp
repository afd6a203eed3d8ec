#include "platform/sleep.hpp"

#include "platform/windows/win.hpp"

#include <timeapi.h>

namespace vedad::platform {
namespace {

// mingw-w64 10 does not name it; Windows before 10 1803 refuses it.
constexpr DWORD kHighResolution = 0x00000002;

// A timer for one sleep. Not kept per thread: MinGW frees a thread's thread_local storage
// before it runs their destructors, so a kept timer's handle would be closed through freed
// memory when the thread ends. The plain timer is only as fine as the system's timer period,
// which this program lowers to 1 ms for as long as it runs.
win::Handle sleepTimer() {
  static const bool period = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)period;
  HANDLE h = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
  if (h == nullptr) h = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  return win::Handle(h);
}

}  // namespace

void sleepUntil(Instant until) {
  if (Clock::now() >= until) return;
  const win::Handle owned = sleepTimer();
  HANDLE timer = owned.get();
  // The timer may fire a little early; only the clock says whether the time has come.
  for (Instant now = Clock::now(); now < until; now = Clock::now()) {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
    // Relative due times are negative, in 100 ns units, rounded up.
    LARGE_INTEGER due;
    due.QuadPart = -((left + 99) / 100);
    if (timer != nullptr && ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      ::WaitForSingleObject(timer, INFINITE);
    } else {
      ::Sleep(static_cast<DWORD>(left / 1'000'000 + 1));
    }
  }
}

void sleepAtLeast(Duration d) {
  sleepUntil(Clock::now() + d);
}

}  // namespace vedad::platform
