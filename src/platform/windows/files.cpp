/*
 * File access over Win32 calls, with UTF-8 paths widened on the way in and failures returned as
 * errors that name the step and the path. Absence is mostly an ordinary result: listing a missing
 * folder gives no names, and reading a missing file gives an empty optional. Writing first makes
 * the parent folders, then fills and flushes a .tmp file beside the target and renames it over the
 * target, so a failure before the rename leaves the old content in place.
 */
#include "platform/files.hpp"

#include <filesystem>

#include "platform/windows/win.hpp"

namespace vedad::platform {
namespace {

using win::systemError;

// WriteFile takes a 32-bit length and may accept less than offered, so data goes out in pieces of
// at most 1 GiB and advances by the count taken: 2.5 GiB needs at least three calls.
Status writeAll(HANDLE h, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, data.data(), chunk, &n, nullptr)) {
      return std::unexpected(systemError("write", path, ::GetLastError()));
    }
    data.remove_prefix(n);
  }
  return {};
}

// The plain files, or the folders, in folder.
Result<std::vector<std::string>> listNames(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE h = ::FindFirstFileW(win::wide(folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return names;
    return std::unexpected(systemError("list", folder, code));
  }
  do {
    // No links or junctions that lead elsewhere.
    const DWORD a = found.dwFileAttributes;
    const std::wstring_view name = found.cFileName;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders && name != L"." && name != L"..") {
      names.push_back(win::narrow(found.cFileName));
    }
  } while (::FindNextFileW(h, &found));
  // Read before FindClose, which could overwrite it. Any code but ERROR_NO_MORE_FILES means the
  // listing broke off, and the partial names are dropped.
  DWORD code = ::GetLastError();
  ::FindClose(h);
  if (code != ERROR_NO_MORE_FILES) return std::unexpected(systemError("list", folder, code));
  return names;
}

}  // namespace

Result<std::vector<std::string>> listFiles(const std::string& folder) {
  return listNames(folder, false);
}

Result<std::vector<std::string>> listFolders(const std::string& folder) {
  return listNames(folder, true);
}

// "C:\a" and "b" give "C:\a\b", "C:\" and "b" give "C:\b", and an empty folder gives the bare
// name.
std::string childPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.ends_with('\\') || folder.ends_with('/')) return folder + name;
  return folder + "\\" + name;
}

Result<std::optional<std::string>> readFile(const std::string& path) {
  // Sharing all three kinds of access lets others write, rename or delete the file while it is
  // read here.
  win::Handle h(::CreateFileW(win::wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      // No value means no such file; an existing empty file yields an empty string instead.
      return std::optional<std::string>{};
    }
    return std::unexpected(systemError("open", path, code));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
      return std::unexpected(systemError("read", path, ::GetLastError()));
    }
    if (n == 0) break;
    data.append(buf, n);
  }
  return std::optional<std::string>(std::move(data));
}

// The user's own folders already allow only that user (and the system) in.
Status makeFolders(const std::string& folder) {
  if (folder.empty()) return {};
  std::filesystem::path p(win::wide(folder));
  std::filesystem::path current;
  for (const auto& part : p) {
    current /= part;
    // "C:\a\b" is walked as "C:", "C:\", "C:\a", "C:\a\b"; the first two cannot be created.
    if (current == current.root_path() || current == current.root_name()) continue;
    if (!::CreateDirectoryW(current.c_str(), nullptr)) {
      DWORD code = ::GetLastError();
      // An existing parent the user may not write to can answer access denied, so neither code
      // ends the walk; the attribute check after the loop decides.
      if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) {
        return std::unexpected(systemError("mkdir", win::narrow(current.native()), code));
      }
    }
  }
  DWORD attributes = ::GetFileAttributesW(p.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::unexpected(systemError("mkdir", folder, ::GetLastError()));
  }
  // A plain file of that name also reports ERROR_ALREADY_EXISTS above, and is caught here.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(systemError("mkdir", folder, ERROR_DIRECTORY));
  }
  return {};
}

Status writeFileAtomic(const std::string& path, const std::string& data) {
  std::filesystem::path target(win::wide(path));
  if (auto r = makeFolders(win::narrow(target.parent_path().native())); !r) return r;
  std::string tmp = path + ".tmp";
  std::wstring wtmp = win::wide(tmp);
  {
    // This block closes the handle before the rename, which would fail on a file still open
    // without sharing.
    win::Handle h(::CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return std::unexpected(systemError("open", tmp, ::GetLastError()));
    // A failed write leaves no half-written .tmp beside the target.
    auto failed = [&](Error e) {
      // The file is open without delete sharing, so it must be closed before it can be deleted.
      h.reset();
      ::DeleteFileW(wtmp.c_str());
      return std::unexpected(std::move(e));
    };
    if (auto r = writeAll(h.get(), data, tmp); !r) return failed(r.error());
    // Flushed before the rename, so the target's name does not come to stand for data not yet on
    // disk.
    if (!::FlushFileBuffers(h.get())) return failed(systemError("sync", tmp, ::GetLastError()));
  }
  // Write-through: the rename is on disk when the call returns.
  if (!::MoveFileExW(wtmp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Saved before DeleteFileW can replace it.
    DWORD code = ::GetLastError();
    ::DeleteFileW(wtmp.c_str());
    return std::unexpected(systemError("rename", tmp, code));
  }
  return {};
}

Status removeFile(const std::string& path) {
  if (!::DeleteFileW(win::wide(path).c_str())) {
    DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return {};
    return std::unexpected(systemError("remove", path, code));
  }
  return {};
}

}  // namespace vedad::platform
