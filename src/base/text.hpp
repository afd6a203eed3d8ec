#pragma once
// Text helpers shared by the JSON form, the show's name rule, the update check and the devices.
#include <cstddef>
#include <string>
#include <string_view>

namespace vedad {

// Equal without regard to ASCII case; other bytes must match exactly.
bool equalFold(std::string_view a, std::string_view b);

// One step through UTF-8 text at s[i]: a complete sequence (lead byte below 0xf5, every
// continuation byte in place) is one code point; any other byte is a broken step of one byte.
struct Utf8Step {
  char32_t CodePoint = 0;  // U+FFFD for a broken byte
  std::size_t Length = 1;  // bytes taken
  bool Valid = false;
};
Utf8Step nextUtf8(std::string_view s, std::size_t i);

// Appends the code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace vedad
