#pragma once
// Scheduling priority of the calling thread, for threads that must yield to the frame clock.

namespace vedad::platform {

// Lowers the calling thread's priority below the normal one the frame clock runs at, so that
// under load the clock is scheduled first. Needs no privilege; a failure leaves the priority
// as it was. Linux: a higher nice value for this thread alone. Windows:
// SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL).
void lowerThreadPriority();

}  // namespace vedad::platform
