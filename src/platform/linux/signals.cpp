/*
 * Takes SIGINT and SIGTERM out of normal delivery and lets one thread collect them with sigwait,
 * so onStop runs as ordinary code and not inside a signal handler. The signals must already be
 * blocked when that thread starts, as it inherits the mask.
 */
#include "platform/signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace vedad::platform {
namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void blockStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void ignoreBrokenPipes() {
  signal(SIGPIPE, SIG_IGN);
}

void watchStopSignals(std::function<void()> onStop) {
  std::thread([onStop = std::move(onStop)] {
    sigset_t set = stopSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    onStop();
  }).detach();
}

}  // namespace vedad::platform
