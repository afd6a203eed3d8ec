/*
 * Stages a file under a random name that the destructor unlinks unless a rename has succeeded. The
 * intended order is create, write, close, renameTo. placed_ records whether the name still has to
 * be removed, so an early return on an error needs no cleanup of its own.
 */
#include "platform/temp_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vedad::platform {
namespace {

Error systemError(const std::string& op, const std::string& path, int code) {
  return Error(op + " " + path + ": " + std::strerror(code));
}

}  // namespace

Result<TempFile> TempFile::create(const std::string& folder, const std::string& prefix,
                                  const std::string& suffix, unsigned mode) {
  std::string pattern = folder + "/" + prefix + "XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemps fills in the six X's in place, hence the writable buffer, and finds them by the
  // suffix length: for "a-XXXXXX.exe" that is 4.
  int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return std::unexpected(systemError("create", pattern, errno));
  TempFile file(fd, std::string(name.data()));
  // file already owns the descriptor and the name, so a failure here removes both. The mask drops
  // group and other bits: 0755 becomes 0700.
  if (::fchmod(fd, static_cast<mode_t>(mode & 0700)) != 0) {
    return std::unexpected(systemError("chmod", file.path_, errno));
  }
  return file;
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), placed_(other.placed_) {
  other.fd_ = -1;
  // Without this the moved-from object's destructor would unlink the file the new owner holds.
  other.placed_ = true;
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_) ::unlink(path_.c_str());
}

Status TempFile::write(std::string_view piece) {
  if (fd_ < 0) return std::unexpected(systemError("write", path_, EBADF));
  while (!piece.empty()) {
    ssize_t n = ::write(fd_, piece.data(), piece.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(systemError("write", path_, errno));
    }
    // A write may take only part of the piece: if 4 of 10 bytes went out, the loop goes on with
    // the other 6.
    piece.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status TempFile::close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  fd_ = -1;
  // Flushed first, so a staged program is whole on disk before it gets its final name.
  if (::fsync(fd) != 0) {
    int code = errno;
    ::close(fd);
    return std::unexpected(systemError("sync", path_, code));
  }
  if (::close(fd) != 0) return std::unexpected(systemError("close", path_, errno));
  return {};
}

Status TempFile::renameTo(const std::string& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    return std::unexpected(systemError("rename", path_, errno));
  }
  placed_ = true;
  return {};
}

}  // namespace vedad::platform
