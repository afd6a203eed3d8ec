#pragma once
// A thread of its own that runs posted tasks one at a time, in order, for work that may block
// and that nobody waits for. Ends after the tasks already posted.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vedad {

class TaskRunner {
 public:
  TaskRunner() : thread_([this](std::stop_token stop) { run(stop); }) {}
  ~TaskRunner() {
    {
      // Under the mutex, so the stop cannot fall between the thread's look and its wait.
      std::lock_guard hold(mutex_);
      thread_.request_stop();
    }
    changed_.notify_all();
  }
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void post(std::function<void()> task) {
    {
      std::lock_guard hold(mutex_);
      tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
  }

 private:
  void run(std::stop_token stop) {
    std::unique_lock hold(mutex_);
    while (true) {
      changed_.wait(hold, [&] { return !tasks_.empty() || stop.stop_requested(); });
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      hold.unlock();
      task();
      hold.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  std::jthread thread_;  // last: started after the rest, joined first
};

}  // namespace vedad
