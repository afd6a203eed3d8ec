#pragma once
// Text helpers shared by the JSON form, the show's name rule, the update check and the devices.
#include <cstddef>
#include <string>
#include <string_view>

namespace vedad {

// Equal without regard to ASCII case; other bytes must match exactly.
bool equalFold(std::string_view a, std::string_view b);

// One step through UTF-8 text at s[i]: a well-formed sequence is one code point; any other
// byte (a stray continuation, an overlong form such as C0 80, a surrogate, a code point above
// U+10FFFF, a cut-off sequence) is a broken step of one byte.
struct Utf8Step {
  char32_t CodePoint = 0;  // U+FFFD for a broken byte
  std::size_t Length = 1;  // bytes taken
  bool Valid = false;
};
Utf8Step nextUtf8(std::string_view s, std::size_t i);

// Every byte of s belongs to a well-formed UTF-8 sequence.
bool validUtf8(std::string_view s);

// Appends the code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace vedad
