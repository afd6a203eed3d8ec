#pragma once
// Scheduling priority of the calling thread, for threads that must yield to the frame clock.

namespace vedad::platform {

// Lowers the calling thread's priority below the normal one the frame clock runs at, so that
// under load the clock is scheduled first. Needs no privilege; a failure leaves the priority
// as it was. Linux: a higher nice value for this thread alone. Windows:
// SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL).
void lowerThreadPriority();

// Raises the calling thread above the normal priority where the system grants it without
// root, for the frame clock, so that programs keeping every core busy do not share its slices;
// whether it was raised. Linux, for this thread alone: the real-time round-robin class at
// priority 10 (up to RLIMIT_RTPRIO, as a limits.d entry for the audio group or the service
// manager may set it, or with CAP_SYS_NICE), else nice -10 (RLIMIT_NICE). Windows:
// THREAD_PRIORITY_TIME_CRITICAL.
bool raiseThreadPriority();

// Makes the calling thread's timed waits end as close to their deadline as the system allows,
// for the frame clock. Linux: a timer slack of 1 ns instead of the default 50 us (prctl
// PR_SET_TIMERSLACK). Windows: nothing; the waits use high-resolution waitable timers.
void preciseTimers();

}  // namespace vedad::platform
