#include "platform/env.hpp"

#include "platform/windows/win.hpp"

#include <shlobj.h>

#include <vector>

namespace vedad::platform {
namespace {

// The known folder's path; empty when the system cannot name it.
std::string knownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  std::string out;
  if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path != nullptr) {
    out = win::narrow(path);
  }
  ::CoTaskMemFree(path);
  return out;
}

bool absolute(const std::string& p) {
  return p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

// The known folder, else the variable when it holds an absolute path; never a relative one.
std::string userFolder(const KNOWNFOLDERID& id, const char* variable) {
  if (std::string known = knownFolder(id); absolute(known)) return known;
  if (auto v = getEnv(variable); v && (absolute(*v) || v->starts_with("\\\\"))) return *v;
  return "";
}

}  // namespace

std::optional<std::string> getEnv(const std::string& name) {
  std::wstring w = win::wide(name);
  DWORD n = ::GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> buffer(n);
  n = ::GetEnvironmentVariableW(w.c_str(), buffer.data(), n);
  return win::narrow(std::wstring_view(buffer.data(), n));
}

std::string userConfigDir() {
  return userFolder(FOLDERID_RoamingAppData, "AppData");
}

std::string userCacheDir() {
  return userFolder(FOLDERID_LocalAppData, "LocalAppData");
}

}  // namespace vedad::platform
