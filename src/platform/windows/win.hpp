#pragma once
// What the Windows implementations share: wide text and the system's error texts.
#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/common/text16.hpp"

namespace vedad::platform::win {

// wchar_t is UTF-16 on Windows.
inline std::wstring wide(std::string_view text) {
  std::u16string w = toUtf16(text);
  return std::wstring(w.begin(), w.end());
}
inline std::string narrow(std::wstring_view text) {
  return fromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The system's text for an error code, without the final line break.
std::string systemText(DWORD code);

// "op what: system text" for the code.
inline Error systemError(const std::string& op, const std::string& what, DWORD code) {
  return Error(op + " " + what + ": " + systemText(code));
}

// Closes the handle when it goes away.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (valid()) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// The known folder's path (SHGetKnownFolderPath; id is a KNOWNFOLDERID); empty when the system
// cannot name it.
std::string knownFolder(const GUID& id);

// The Windows system folder (GetSystemDirectoryW), or its error.
Result<std::wstring> systemFolder();

}  // namespace vedad::platform::win
