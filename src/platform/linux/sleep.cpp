#include "platform/sleep.hpp"

#include <time.h>

#include <cerrno>

namespace vedad::platform {

void sleepUntil(Instant until) {
  // steady_clock is CLOCK_MONOTONIC, so its instants are that clock's absolute times.
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  if (ns < 0) return;
  timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

void sleepAtLeast(Duration d) {
  sleepUntil(Clock::now() + d);
}

}  // namespace vedad::platform
