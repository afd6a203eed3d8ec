/*
 * Passes texts from callers to one writing thread through a queue, and hands the outcomes back
 * through a second list. A single mutex guards both, and it is released during the disk write, so
 * offer and finished never wait for the disk.
 */
#include "app/file_writer.hpp"

#include <algorithm>
#include <utility>

#include "platform/files.hpp"

namespace vedad {

FileWriter::FileWriter() : thread_([this](std::stop_token stop) { run(stop); }) {}

FileWriter::~FileWriter() {
  flush();
  thread_.request_stop();
  thread_.join();
}

void FileWriter::offer(FileWrite write) {
  {
    std::lock_guard hold(mutex_);
    // A newer text takes over the place of the waiting one, so a file offered again and again does
    // not lose its turn.
    auto same = std::find_if(waiting_.begin(), waiting_.end(),
                             [&](const FileWrite& w) { return w.Path == write.Path; });
    if (same != waiting_.end()) {
      *same = std::move(write);
    } else {
      waiting_.push_back(std::move(write));
    }
  }
  changed_.notify_all();
}

std::vector<FileWritten> FileWriter::finished() {
  std::lock_guard hold(mutex_);
  return std::exchange(outcomes_, {});
}

std::vector<FileWritten> FileWriter::flush() {
  std::unique_lock hold(mutex_);
  // Both conditions are needed: run takes an entry off the queue before writing it, so an empty
  // queue alone could mean the last write is still going on.
  changed_.wait(hold, [&] { return waiting_.empty() && !writing_; });
  return std::exchange(outcomes_, {});
}

void FileWriter::run(std::stop_token stop) {
  std::unique_lock hold(mutex_);
  while (true) {
    // After a stop request the wait returns what the predicate says, so the thread ends once
    // nothing is waiting.
    if (!changed_.wait(hold, stop, [&] { return !waiting_.empty(); })) return;
    FileWrite write = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    hold.unlock();
    Status written = platform::writeFileAtomic(write.Path, write.Text);
    hold.lock();
    writing_ = false;
    outcomes_.push_back({write.Kind, std::move(write.Path), std::move(written)});
    changed_.notify_all();
  }
}

}  // namespace vedad
