/*
 * Reads, lists, creates, replaces and removes files with direct POSIX calls, and turns a failed
 * call's errno into an Error that names the call and the path. A missing file or folder counts as
 * an ordinary result when reading, listing or removing. writeFileAtomic ties the helpers together:
 * makeFolders prepares the target's folder, the data goes to a temporary file that is flushed and
 * renamed, and syncFolder then flushes the folder.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vedad::platform {
namespace {

Error systemError(const std::string& op, const std::string& path, int code) {
  return Error(op + " " + path + ": " + std::strerror(code));
}

// Flushes a folder's entries, so a name just made or moved in it survives a power cut.
void syncFolder(const std::string& folder) {
  // A path without a folder part arrives as an empty string and means the current folder.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// The plain files, or the folders, in folder; links are neither.
Result<std::vector<std::string>> listNames(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return names;
    return std::unexpected(systemError("opendir", folder, errno));
  }
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // The type is asked of the entry itself, relative to the open folder; an entry removed since
    // readdir fails the call and is left out.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
      names.push_back(std::move(name));
    }
  }
  ::closedir(dir);
  return names;
}

}  // namespace

Result<std::vector<std::string>> listFiles(const std::string& folder) {
  return listNames(folder, false);
}

Result<std::vector<std::string>> listFolders(const std::string& folder) {
  return listNames(folder, true);
}

std::string childPath(const std::string& folder, const std::string& name) {
  // An empty folder gives the bare name, and "/" with "usr" gives "/usr", not "//usr".
  if (folder.empty() || folder.ends_with('/')) return folder + name;
  return folder + "/" + name;
}

Result<std::optional<std::string>> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return std::unexpected(systemError("open", path, errno));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int code = errno;
      ::close(fd);
      return std::unexpected(systemError("read", path, code));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(data));
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(systemError("unlink", path, errno));
  }
  return {};
}

Status makeFolders(const std::string& folder) {
  if (folder.empty()) return {};
  std::filesystem::path p(folder);
  std::filesystem::path current;
  for (const auto& part : p) {
    current /= part;
    // "/a/b" is walked as "/", "/a" and "/a/b"; the root is never created.
    if (current == current.root_path()) continue;
    if (::mkdir(current.c_str(), 0700) == 0) {
      // The new folder's entry lives in its parent.
      syncFolder(current.has_parent_path() ? current.parent_path().string() : ".");
    } else if (errno != EEXIST) {
      return std::unexpected(systemError("mkdir", current.string(), errno));
    }
  }
  // mkdir also answers EEXIST for a plain file of that name, so the final path is checked; stat
  // follows links, so a link to a folder passes.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::unexpected(systemError("stat", folder, errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(systemError("mkdir", folder, ENOTDIR));
  return {};
}

Status writeFileAtomic(const std::string& path, const std::string& data) {
  std::filesystem::path target(path);
  std::string folder = target.parent_path().string();
  if (auto r = makeFolders(folder); !r) return r;
  std::string tmp = path + ".tmp";
  // The mode given here applies only to a newly created file; the fchmod below also covers a .tmp
  // left from before.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(systemError("open", tmp, errno));
  // A failed write leaves no half-written .tmp beside the target.
  auto failed = [&](const char* op, int code) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(systemError(op, tmp, code));
  };
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed("write", errno);
    }
    // write may take only part of the data, so the next round continues from here.
    done += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a power cut could leave the new name on an
  // incomplete file.
  if (::fsync(fd) != 0) return failed("sync", errno);
  int closed = ::close(fd);
  // Marks the descriptor as gone, so that failed does not close a number that may already belong
  // to another file.
  fd = -1;
  if (closed != 0) return failed("close", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return failed("rename", errno);
  // The rename itself reaches the disk only once the folder is flushed.
  syncFolder(folder);
  return {};
}

}  // namespace vedad::platform
