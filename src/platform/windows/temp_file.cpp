/*
 * Stages a file under a random name and gives it its final name only once it is complete. The
 * calls go create, write, close, renameTo; the handle does not share deletion, so Windows refuses
 * the rename while it is open. Until renameTo succeeds the object owns the file, and its
 * destructor deletes it.
 */
#include "platform/temp_file.hpp"

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/windows/win.hpp"

namespace vedad::platform {
namespace {

using win::systemError;

std::string randomPart() {
  uint64_t n = 0;
  if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&n), sizeof n,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    // Without the system's random source, the tick count and the process id are mixed instead.
    n = ::GetTickCount64() ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 32);
  }
  return std::to_string(n % 1'000'000'000'000ULL);
}

}  // namespace

// The mode has no meaning here: the user's own folders let only that user in.
Result<TempFile> TempFile::create(const std::string& folder, const std::string& prefix,
                                  const std::string& suffix, unsigned) {
  for (int attempt = 0;; ++attempt) {
    std::string path = folder + "\\" + prefix + randomPart() + suffix;
    // CREATE_NEW fails on a name that exists, so no other file is overwritten.
    HANDLE h = ::CreateFileW(win::wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = ::GetLastError();
      // Only a taken name is tried again: 100 retries after the first attempt, then the error is
      // returned.
      if (code == ERROR_FILE_EXISTS && attempt < 100) continue;
      return std::unexpected(systemError("create", path, code));
    }
    // On success the descriptor owns the handle, and _close ends both; on failure the handle must
    // still be closed here, before the delete.
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(h);
      ::DeleteFileW(win::wide(path).c_str());
      return std::unexpected(systemError("create", path, ERROR_TOO_MANY_OPEN_FILES));
    }
    return TempFile(fd, path);
  }
}

// The source is left without a descriptor and marked as placed, so its destructor neither closes
// nor deletes.
TempFile::TempFile(TempFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), placed_(other.placed_) {
  other.fd_ = -1;
  other.placed_ = true;
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::_close(fd_);
  if (!placed_) ::DeleteFileW(win::wide(path_).c_str());
}

Status TempFile::write(std::string_view piece) {
  if (fd_ < 0) return std::unexpected(systemError("write", path_, ERROR_INVALID_HANDLE));
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  while (!piece.empty()) {
    DWORD n = 0;
    // WriteFile counts in 32 bits, so a 3 GiB piece goes out as three writes of 1 GiB.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size(), 1u << 30));
    if (!::WriteFile(h, piece.data(), chunk, &n, nullptr)) {
      return std::unexpected(systemError("write", path_, ::GetLastError()));
    }
    piece.remove_prefix(n);
  }
  return {};
}

Status TempFile::close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  // Cleared before anything can fail, so neither a second close nor the destructor closes the
  // descriptor twice.
  fd_ = -1;
  // Flushed first, so a staged program is whole on disk before it gets its final name.
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (!::FlushFileBuffers(h)) {
    DWORD code = ::GetLastError();
    ::_close(fd);
    return std::unexpected(systemError("sync", path_, code));
  }
  if (::_close(fd) != 0) return std::unexpected(systemError("close", path_, ::GetLastError()));
  return {};
}

// Replaces an existing target. After a failure placed_ stays false, and the destructor removes the
// staged file.
Status TempFile::renameTo(const std::string& target) {
  if (!::MoveFileExW(win::wide(path_).c_str(), win::wide(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected(systemError("rename", path_, ::GetLastError()));
  }
  placed_ = true;
  return {};
}

}  // namespace vedad::platform
