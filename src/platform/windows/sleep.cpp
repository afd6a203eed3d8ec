#include "platform/sleep.hpp"

#include <timeapi.h>

#include "platform/windows/win.hpp"

namespace vedad::platform {
namespace {

// mingw-w64 10 does not name it; Windows before 10 1803 refuses it.
constexpr DWORD kHighResolution = 0x00000002;

// One timer per thread, made on first use. The plain timer is only as fine as the system's
// timer period, which this program lowers to 1 ms for as long as it runs.
HANDLE threadTimer() {
  static const bool period = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)period;
  thread_local win::Handle timer = [] {
    HANDLE h = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (h == nullptr) h = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return win::Handle(h);
  }();
  return timer.get();
}

}  // namespace

void sleepUntil(Instant until) {
  HANDLE timer = threadTimer();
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
