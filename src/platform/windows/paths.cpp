#include "platform/paths.hpp"

#include "platform/windows/win.hpp"

namespace vedad::platform {

// Through the wide form, the one Windows keeps paths in.
std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(win::wide(text));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  return win::narrow(path.native());
}

}  // namespace vedad::platform
