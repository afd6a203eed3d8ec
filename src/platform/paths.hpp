#pragma once
// File-system paths from and to the UTF-8 text the program keeps them in. Every path made from
// a string, or turned into one, goes through these: on Windows a path made straight from a
// narrow string is read in the ANSI code page, which mangles Korean names.
#include <filesystem>
#include <string>
#include <string_view>

namespace vedad::platform {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace vedad::platform
