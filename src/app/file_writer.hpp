#pragma once
// Writes the program's files (the show and the settings kept beside it) on a thread of its own,
// so neither the frame clock nor the lock ever waits for the disk. The texts are taken under
// the application lock; the write, its flushes and the rename happen here. One write at a
// time; a text offered for a file whose older text still waits replaces it, so a slow disk
// gets the newest text next and never two writes of one file at once.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"

namespace vedad {

// What a file holds, which says where a failed write is reported.
enum class FileKind { show, output, midi, music };

struct FileWrite {
  FileKind Kind;
  std::string Path;
  std::string Text;
};

struct FileWritten {
  FileKind Kind;
  std::string Path;
  Status Outcome;
};

class FileWriter {
 public:
  FileWriter();
  // Writes what is still waiting, then ends.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Hands a text over; returns at once.
  void offer(FileWrite write);
  // The outcomes of the writes that ended since the last call, oldest first.
  std::vector<FileWritten> finished();
  // Waits until every offered text is written; then as finished.
  std::vector<FileWritten> flush();

 private:
  void run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<FileWrite> waiting_;  // at most one per path
  bool writing_ = false;
  std::vector<FileWritten> outcomes_;  // until taken
  std::jthread thread_;                // last, so it starts after the rest
};

}  // namespace vedad
