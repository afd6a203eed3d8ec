#include "app/keep_alive.hpp"

#include <condition_variable>
#include <mutex>

#include "surface/dock_protocol.hpp"

namespace vedad {

void keepAlive(App& app, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(mutex);
      wake.wait_for(lock, stop, std::chrono::seconds(8), [] { return false; });
    }
    if (stop.stop_requested()) return;
    keepAliveOnce(app);
  }
}

void keepAliveOnce(App& app) {
  {
    auto live = app.lock();
    if (!live->Dock.Awake) return;
  }
  // The dock may have gone while this waited for the dock lock behind a display pass: it is
  // looked at again once the lock is held (its going clears awake), and a dock that left during
  // the send shows no error.
  auto awake = [&app] { return app.lock()->Dock.Awake; };
  Status sent;
  {
    auto dock = app.lockDock();
    if (!awake()) return;
    sent = retryReport(app.Hid.sender(), connectReport(), app.Hid.pause());
  }
  auto live = app.lock();
  if (!sent) {
    if (!live->Dock.Awake) return;
    live->Dock.Input.Error = kKeepAlivePrefix + sent.error().text();
  } else if (live->Dock.Input.Error.starts_with(kKeepAlivePrefix)) {
    live->Dock.Input.Error.clear();
  }
}

}  // namespace vedad
