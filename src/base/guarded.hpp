#pragma once
// A value reachable only while its mutex is held: the compiler refuses code that forgets the lock.
// A lock is released only by ending its scope (or moving it away); blocking work runs between
// two scopes, never with the lock released inside one.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vedad {

// A mutex with a second, priority way in: a first claim is served before every plain waiter,
// so a task that must run on time (the frame clock) waits for the current holder only, never
// behind a queue of others.
class FirstClaimMutex {
 public:
  void lock() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !held_ && first_ == 0; });
    held_ = true;
  }
  void lockFirst() {
    std::unique_lock lock(mutex_);
    ++first_;
    free_.wait(lock, [this] { return !held_; });
    --first_;
    held_ = true;
  }
  void unlock() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    free_.notify_all();
  }
  // First claims waiting now.
  int firstWaiting() {
    std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool held_ = false;
  int first_ = 0;  // first claims waiting
};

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
    Lock(Guarded& g, bool first)
        : lock_(lockOf(g.mutex_, first)), value_(&g.value_), owner_(&g.owner_) {
      owner_->store(std::this_thread::get_id());
    }
    static std::unique_lock<FirstClaimMutex> lockOf(FirstClaimMutex& m, bool first) {
      if (!first) return std::unique_lock(m);
      m.lockFirst();
      return std::unique_lock(m, std::adopt_lock);
    }
    struct Release {
      void operator()(std::atomic<std::thread::id>* owner) const { owner->store({}); }
    };
    // Declared after lock_, so the owner is cleared before the mutex is released.
    std::unique_lock<FirstClaimMutex> lock_;
    T* value_;
    std::unique_ptr<std::atomic<std::thread::id>, Release> owner_;
  };

  Lock lock() { return Lock(*this, false); }
  // Served before every plain lock() that waits; for the one task that must not wait behind
  // a crowd.
  Lock lockFirst() { return Lock(*this, true); }

  // First claims waiting for the lock now (for tests of the order).
  int firstClaimsWaiting() { return mutex_.firstWaiting(); }
  // This thread holds the lock (for checks of the lock order).
  bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }

  // Runs f with the value while the lock is held and returns its result.
  template <class F>
  decltype(auto) with(F&& f) {
    Lock held = lock();
    return std::forward<F>(f)(value_);
  }

 private:
  FirstClaimMutex mutex_;
  T value_;
  std::atomic<std::thread::id> owner_{};
};

}  // namespace vedad
