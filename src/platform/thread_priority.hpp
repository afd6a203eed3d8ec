#pragma once
// Scheduling priority of the calling thread, for threads that must yield to the frame clock.

namespace vedad::platform {

// Lowers the calling thread's priority below the normal one the frame clock runs at, so that
// under load the clock is scheduled first. Needs no privilege; a failure leaves the priority
// as it was. Linux: a higher nice value for this thread alone. Windows:
// SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL).
void lowerThreadPriority();

// Makes the calling thread's timed waits end as close to their deadline as the system allows,
// for the frame clock. Linux: a timer slack of 1 ns instead of the default 50 us (prctl
// PR_SET_TIMERSLACK). Windows: nothing; the waits use high-resolution waitable timers.
void preciseTimers();

}  // namespace vedad::platform
