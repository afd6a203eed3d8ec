#pragma once
// A new file with a random name, removed again unless it is renamed into place.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vedad::platform {

class TempFile {
 public:
  // Creates folder/prefix + random + suffix, open for writing, with the owner-only mode
  // (0600, or 0700 for a program).
  static Result<TempFile> create(const std::string& folder, const std::string& prefix,
                                 const std::string& suffix, unsigned mode = 0600);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();  // closes it and removes the name if it is still there

  const std::string& path() const { return path_; }
  Status write(std::string_view piece);
  Status close();
  // Moves the file over target in one step; afterwards there is nothing left to remove.
  Status renameTo(const std::string& target);

 private:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
  bool placed_ = false;
};

}  // namespace vedad::platform
