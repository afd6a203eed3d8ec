#pragma once
// Writes show.json on a thread of its own, so neither the frame clock nor the lock ever waits
// for the disk. The text is taken under the application lock at the save point; the write,
// its flushes and the rename happen here. One write at a time: a text offered while one is
// being written waits, and a newer offer replaces it, so a slow disk gets the newest show next
// and never two writes at once.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/error.hpp"

namespace vedad {

class ShowSaver {
 public:
  // path: where the show goes; empty writes nothing and starts no thread.
  explicit ShowSaver(std::string path);
  // Writes what is still waiting, then ends.
  ~ShowSaver();
  ShowSaver(const ShowSaver&) = delete;
  ShowSaver& operator=(const ShowSaver&) = delete;

  // Hands a text over; returns at once.
  void offer(std::string text);
  // The outcome of the writes that ended since the last call (the newest counts); nothing
  // when none ended.
  std::optional<Status> finished();
  // Waits until every offered text is written; the outcome of the last write, or nothing when
  // there was none to wait for.
  std::optional<Status> flush();

 private:
  void run(std::stop_token stop);

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<std::string> waiting_;  // the next text to write
  bool writing_ = false;
  std::optional<Status> outcome_;  // of the last write, until taken
  std::optional<Status> last_;     // of the last write, for flush
  std::jthread thread_;            // last, so it starts after the rest
};

}  // namespace vedad
