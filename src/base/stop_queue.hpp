#pragma once
// What ends a running instance: the dashboard's quit request or a stop signal.
// Holds one pending entry; further posts while one is pending are dropped without blocking.
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vedad {

enum class StopReason { quit, interrupt };

class StopQueue {
 public:
  // Returns false when an entry was already pending (the new one is dropped).
  bool post(StopReason reason) {
    std::lock_guard lock(mutex_);
    if (pending_) return false;
    pending_ = reason;
    ready_.notify_all();
    return true;
  }

  // Waits for the first entry and takes it.
  StopReason wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return pending_.has_value(); });
    StopReason r = *pending_;
    pending_.reset();
    return r;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<StopReason> pending_;
};

}  // namespace vedad
