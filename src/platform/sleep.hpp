#pragma once
// Sleeps on the monotonic clock that a signal cannot cut short.
#include "engine/engine.hpp"

namespace vedad::platform {

// Returns no earlier than until.
void sleepUntil(Instant until);
// Sleeps at least d.
void sleepAtLeast(Duration d);

}  // namespace vedad::platform
