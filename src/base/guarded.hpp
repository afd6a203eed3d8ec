#pragma once
// A value reachable only while its mutex is held: the compiler refuses code that forgets the lock.
// A lock is released only by ending its scope (or moving it away); blocking work runs between
// two scopes, never with the lock released inside one.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vedad {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Lock {
   public:
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }

   private:
    friend class Guarded;
    Lock(Guarded& g) : lock_(g.mutex_), value_(&g.value_), owner_(&g.owner_) {
      owner_->store(std::this_thread::get_id());
    }
    struct Release {
      void operator()(std::atomic<std::thread::id>* owner) const { owner->store({}); }
    };
    // Declared after lock_, so the owner is cleared before the mutex is released.
    std::unique_lock<std::mutex> lock_;
    T* value_;
    std::unique_ptr<std::atomic<std::thread::id>, Release> owner_;
  };

  Lock lock() { return Lock(*this); }

  // This thread holds the lock (for checks of the lock order).
  bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }

  // Runs f with the value while the lock is held and returns its result.
  template <class F>
  decltype(auto) with(F&& f) {
    Lock held = lock();
    return std::forward<F>(f)(value_);
  }

 private:
  std::mutex mutex_;
  T value_;
  std::atomic<std::thread::id> owner_{};
};

}  // namespace vedad
