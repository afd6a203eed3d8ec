/*
 * Passes show texts from callers to one writer thread through a single slot. offer() fills the
 * slot, run() empties it and writes with the mutex released, and one condition variable wakes both
 * the writer and whoever waits in flush().
 */
#include "app/show_saver.hpp"

#include <utility>

#include "platform/files.hpp"

namespace vedad {

ShowSaver::ShowSaver(std::string path) : path_(std::move(path)) {
  if (!path_.empty()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ShowSaver::~ShowSaver() {
  if (!thread_.joinable()) return;
  flush();
  thread_.request_stop();
  thread_.join();
}

void ShowSaver::offer(std::string text) {
  if (path_.empty()) return;
  {
    std::lock_guard hold(mutex_);
    waiting_ = std::move(text);
  }
  changed_.notify_all();
}

std::optional<Status> ShowSaver::finished() {
  std::lock_guard hold(mutex_);
  return std::exchange(outcome_, std::nullopt);
}

std::optional<Status> ShowSaver::flush() {
  std::unique_lock hold(mutex_);
  changed_.wait(hold, [&] { return !waiting_ && !writing_; });
  return last_;
}

void ShowSaver::run(std::stop_token stop) {
  std::unique_lock hold(mutex_);
  while (true) {
    // After a stop request the wait still returns true while a text is waiting, so that text is
    // written before the loop ends.
    if (!changed_.wait(hold, stop, [&] { return waiting_.has_value(); })) return;
    std::string text = std::move(*waiting_);
    waiting_.reset();
    // Set before the mutex is released, or flush() could see an empty slot and return during the
    // write.
    writing_ = true;
    hold.unlock();
    Status written = platform::writeFileAtomic(path_, text);
    hold.lock();
    writing_ = false;
    outcome_ = written;
    last_ = std::move(written);
    changed_.notify_all();
  }
}

}  // namespace vedad
