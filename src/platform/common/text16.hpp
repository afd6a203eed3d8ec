#pragma once
// The helpers both operating systems share: UTF-8 and UTF-16 text, Windows command lines.
#include <string>
#include <string_view>
#include <vector>

namespace vedad::platform {

// UTF-16 from UTF-8; a broken byte becomes U+FFFD.
std::u16string toUtf16(std::string_view text);
// UTF-8 from UTF-16; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);

// One argument quoted so that a Windows program's argument parser gives it back unchanged.
std::u16string quoteArgument(std::u16string_view argument);
// The program name and the arguments as one Windows command line.
std::u16string commandLine(const std::vector<std::string>& arguments);

}  // namespace vedad::platform
