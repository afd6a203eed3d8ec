#include "platform/paths.hpp"

namespace vedad::platform {

// Linux paths are bytes, and the program's are UTF-8.
std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(text);
}

std::string utf8FromPath(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace vedad::platform
