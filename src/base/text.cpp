/*
 * Compares text without ASCII case, and reads and writes UTF-8. validUtf8 walks a string through
 * nextUtf8, which leaves multi-byte sequences to Boost.Locale; appendUtf8 does its own encoding.
 */
#include "base/text.hpp"

#include <boost/locale/utf.hpp>

namespace vedad {

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Touches A to Z only, so the result does not depend on the locale and UTF-8 bytes pass
  // unchanged.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Utf8Step nextUtf8(std::string_view s, std::size_t i) {
  namespace utf = boost::locale::utf;
  // Where char is signed, a byte such as 0xC3 would be negative and pass the ASCII test.
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1, true};
  const char* from = s.data() + i;
  const char* at = from;
  const utf::code_point cp = utf::utf_traits<char>::decode(at, s.data() + s.size());
  // One byte whatever the decoder consumed: after E2 82 41 the caller still reaches the 41.
  if (cp == utf::illegal || cp == utf::incomplete) return {0xfffd, 1, false};
  return {static_cast<char32_t>(cp), static_cast<std::size_t>(at - from), true};
}

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = nextUtf8(s, i);
    if (!step.Valid) return false;
    i += step.Length;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace vedad
