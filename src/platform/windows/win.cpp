/*
 * Fetches folder paths and error texts from Windows, turning the first into UTF-8 and releasing
 * the buffers the system allocates.
 */
#include "platform/windows/win.hpp"

#include <shlobj.h>

namespace vedad::platform::win {

std::string knownFolder(const GUID& id) {
  wchar_t* path = nullptr;
  std::string out;
  if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path != nullptr) {
    out = narrow(path);
  }
  ::CoTaskMemFree(path);
  return out;
}

std::string systemText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in buffer, hence the cast;
  // LocalFree releases it.
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) text = narrow(std::wstring_view(buffer, n));
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  // A code without a system text still gets a readable one, such as "error 99999".
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

Result<std::wstring> systemFolder() {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH)
    return std::unexpected(systemError("GetSystemDirectoryW", "", ::GetLastError()));
  return std::wstring(buffer, n);
}

}  // namespace vedad::platform::win
