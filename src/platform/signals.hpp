#pragma once
#include <functional>

namespace vedad::platform {

// Blocks SIGINT and SIGTERM in this thread and every thread started after it, so they
// reach only the watcher. Call first thing in main.
void blockStopSignals();

// A write to a connection the peer has closed fails instead of ending the process (OLA's
// client library writes to its socket without guarding against that).
void ignoreBrokenPipes();

// Starts a detached thread that calls onStop once for the first SIGINT or SIGTERM.
void watchStopSignals(std::function<void()> onStop);

}  // namespace vedad::platform
