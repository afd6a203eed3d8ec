#include "platform/signals.hpp"

#include <mutex>
#include <thread>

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

// The system ends the process once the caller returns: wait here while the output goes dark and
// the show is saved; the program's own end comes first.
void stopAndWait() {
  stop();
  ::Sleep(INFINITE);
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
      stopAndWait();
      return TRUE;
    default:
      return FALSE;
  }
}

// A process that uses USER32 (OpenSSL does) gets no logoff or shutdown console event: the
// system asks its top-level windows instead, so a hidden one answers.
LRESULT CALLBACK onWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wparam) stopAndWait();
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void watchSessionEnd() {
  std::thread([] {
    WNDCLASSW type{};
    type.lpfnWndProc = onWindowMessage;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = L"KR570VedadSession";
    if (::RegisterClassW(&type) == 0) return;
    // Top-level (not message-only), or the session's end is never announced to it.
    HWND window = ::CreateWindowExW(0, type.lpszClassName, L"KR570 Vedad", WS_OVERLAPPED, 0, 0, 0,
                                    0, nullptr, nullptr, type.hInstance, nullptr);
    if (window == nullptr) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }).detach();
}

}  // namespace

void blockStopSignals() {
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  static std::once_flag once;
  std::call_once(once, watchSessionEnd);
}

// A closed socket fails the write with an error code; there is no signal to ignore.
void ignoreBrokenPipes() {}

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
