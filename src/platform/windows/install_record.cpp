// The installation's record is the product's uninstall key in the user's registry.
#include "platform/install_record.hpp"

#include <vector>

#include "platform/windows/win.hpp"

namespace vedad::platform {
namespace {

using win::systemError;

constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KR570Vodur";

// Closes the registry key on every return path. Open it once per object: a second open would
// overwrite the first handle without closing it.
class Key {
 public:
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  LSTATUS open(const std::string& path, REGSAM access) {
    // Asks for the 64-bit registry view whatever the bitness of this program.
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, win::wide(path).c_str(), 0, access | KEY_WOW64_64KEY,
                           &key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

// The key under HKEY_CURRENT_USER; the configuration folder plays no part on Windows.
std::string installRecordPath(const std::string&) {
  return kKey;
}

Result<std::optional<InstallRecord>> readInstallRecord(const std::string& path) {
  Key key;
  LSTATUS rc = key.open(path, KEY_QUERY_VALUE);
  // No key means no installation record; a key without string values gives an empty record
  // instead.
  if (rc == ERROR_FILE_NOT_FOUND) return std::optional<InstallRecord>{};
  if (rc != ERROR_SUCCESS) return std::unexpected(systemError("open", path, rc));
  InstallRecord record;
  // Holds the longest value name the registry allows, 16383 characters, plus its terminator, so
  // ERROR_MORE_DATA below concerns the data.
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(65536);
  for (DWORD i = 0;; ++i) {
    // Both lengths are set anew on each pass, because the call replaces them with the sizes it
    // found.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    rc =
        ::RegEnumValueW(key.get(), i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // A value too long for the buffer is no value this program reads.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::unexpected(systemError("read", path, rc));
    // Variables inside a REG_EXPAND_SZ value are kept as written, not expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    // The size is in bytes, and the registry does not guarantee a terminator. "abc" stored with
    // one is 8 bytes, or 4 characters, and is trimmed to 3.
    std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
    record[win::narrow(std::wstring_view(name.data(), nameLength))] = win::narrow(text);
  }
  return std::optional<InstallRecord>(std::move(record));
}

Status writeInstallValue(const std::string& path, const std::string& name,
                         const std::string& value) {
  Key key;
  // Opens an existing key and never creates one, so a missing key is an error here, unlike in
  // readInstallRecord.
  LSTATUS rc = key.open(path, KEY_SET_VALUE);
  if (rc != ERROR_SUCCESS) return std::unexpected(systemError("open", path, rc));
  std::wstring w = win::wide(value);
  // The length is in bytes and includes the terminator: "1.2" is stored as (3 + 1) * 2 = 8 bytes.
  rc = ::RegSetValueExW(key.get(), win::wide(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(w.c_str()),
                        static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) return std::unexpected(systemError("write", path + "\\" + name, rc));
  return {};
}

}  // namespace vedad::platform
