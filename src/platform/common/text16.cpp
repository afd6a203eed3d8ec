/*
 * Converts text between UTF-8 and UTF-16 and builds Windows command lines. Both converters put
 * U+FFFD in place of what does not decode and carry on, so neither reports an error. commandLine
 * converts each argument to UTF-16, quotes it and joins the results with single spaces.
 */
#include "platform/common/text16.hpp"

#include "base/text.hpp"

namespace vedad::platform {

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Utf8Step step = nextUtf8(text, i);
    i += step.Length;
    char32_t c = step.Valid ? step.CodePoint : U'\uFFFD';
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into the pair D83D DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

// The parser's rules: backslashes are literal unless they precede a quote; then each pair is one
// backslash and an odd one escapes the quote.
std::u16string quoteArgument(std::u16string_view argument) {
  // An empty argument goes on to be quoted, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    return std::u16string(argument);
  }
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes three: two for itself, one to escape the quote.
    out.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  // These stand before the closing quote, so they are doubled to keep it from being escaped.
  out.append(2 * backslashes, u'\\');
  out += u'"';
  return out;
}

std::u16string commandLine(const std::vector<std::string>& arguments) {
  std::u16string line;
  for (const auto& a : arguments) {
    if (!line.empty()) line += u' ';
    line += quoteArgument(toUtf16(a));
  }
  return line;
}

}  // namespace vedad::platform
