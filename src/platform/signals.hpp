#pragma once
#include <functional>

namespace vedad::platform {

// Blocks SIGINT and SIGTERM in this thread and every thread started after it, so they
// reach only the watcher. Call first thing in main.
void blockStopSignals();

// Starts a detached thread that calls onStop once for the first SIGINT or SIGTERM.
void watchStopSignals(std::function<void()> onStop);

}  // namespace vedad::platform
