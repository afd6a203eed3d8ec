/*
 * Changes the scheduling priority of the calling thread only.
 */
#include "platform/thread_priority.hpp"

#include "platform/windows/win.hpp"

namespace vedad::platform {

void lowerThreadPriority() {
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

bool raiseThreadPriority() {
  return ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

// Nothing to do here: sleepTimer in sleep.cpp sets the timer period itself.
void preciseTimers() {}

}  // namespace vedad::platform
