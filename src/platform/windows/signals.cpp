#include "platform/signals.hpp"

#include <mutex>

#include "platform/windows/win.hpp"

namespace vedad::platform {
namespace {

// A stop that arrives before the watcher is set waits for it, as a blocked signal would.
std::mutex lock;
std::function<void()> watcher;
bool pending = false;
bool fired = false;

void stop() {
  std::function<void()> call;
  {
    std::lock_guard guard(lock);
    if (fired) return;
    if (!watcher) {
      pending = true;
      return;
    }
    fired = true;
    call = watcher;
  }
  call();
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process once this returns: wait here while the output goes dark
      // and the show is saved; the program's own end comes first.
      stop();
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void blockStopSignals() {
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void watchStopSignals(std::function<void()> onStop) {
  bool now = false;
  {
    std::lock_guard guard(lock);
    watcher = std::move(onStop);
    now = pending;
  }
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  if (now) stop();
}

}  // namespace vedad::platform
