// UTF-8: which byte sequences are text, and what the JSON writer makes of those that are not.
#include "base/text.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace vedad {
namespace {

// The writer's form of one broken byte: U+FFFD.
constexpr std::string_view kBroken = "\xEF\xBF\xBD";

// The result includes the quotes the writer puts around the text.
std::string written(std::string_view s) {
  std::string out;
  json::Writer(out).string(s);
  return out;
}

TEST(Utf8, WellFormedSequencesOnlyAndTheWriterNeverPassesOthersOn) {
  struct Case {
    const char* what;
    std::string bytes;
    // 0xFFFD marks a malformed case, and the loop derives what it expects from that, so U+FFFD as
    // well-formed text cannot be a row here.
    char32_t first;    // the code point of the first step
    std::string json;  // between the quotes
  };
  const std::string b(kBroken);
  // A malformed sequence costs one U+FFFD per byte, not one per sequence: F0 80 80 80 becomes
  // four, and E2 82 before an A becomes two, with the A kept.
  const Case cases[] = {
      {"ASCII", "A", U'A', "A"},
      {"two bytes", "\xC3\xA9", U'é', "\xC3\xA9"},
      {"Hangul", "\xEA\xB0\x80", U'가', "\xEA\xB0\x80"},
      {"four bytes", "\xF0\x9F\x98\x80", U'😀', "\xF0\x9F\x98\x80"},
      {"the last code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
      {"line separator, escaped for scripts", "\xE2\x80\xA8", U'\u2028', "\\u2028"},
      {"overlong NUL", "\xC0\x80", 0xFFFD, b + b},
      {"overlong two bytes", "\xC1\xBF", 0xFFFD, b + b},
      {"overlong three bytes", "\xE0\x80\xAF", 0xFFFD, b + b + b},
      {"overlong four bytes", "\xF0\x80\x80\x80", 0xFFFD, b + b + b + b},
      {"first surrogate", "\xED\xA0\x80", 0xFFFD, b + b + b},
      {"last surrogate", "\xED\xBF\xBF", 0xFFFD, b + b + b},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, b + b + b + b},
      {"lead byte F5", "\xF5\x80\x80\x80", 0xFFFD, b + b + b + b},
      {"byte FF", "\xFF", 0xFFFD, b},
      {"stray continuation", "\x80", 0xFFFD, b},
      {"cut off at the end", "\xE2\x82", 0xFFFD, b + b},
      {"cut off by ASCII",
       "\xE2\x82"
       "A",
       0xFFFD, b + b + "A"},
  };
  for (const Case& c : cases) {
    const bool valid = c.first != 0xFFFD;
    const Utf8Step step = nextUtf8(c.bytes, 0);
    EXPECT_EQ(step.Valid, valid) << c.what;
    EXPECT_EQ(step.CodePoint, c.first) << c.what;
    // A bad step covers one byte, so reading goes on at the very next one and can pick up good
    // text right after the fault.
    EXPECT_EQ(step.Length, valid ? c.bytes.size() : 1u) << c.what;
    EXPECT_EQ(validUtf8(c.bytes), valid) << c.what;
    // Neighbours must not change the verdict: the cut-off E2 82 now meets a y instead of the end
    // of the text.
    EXPECT_EQ(validUtf8("x" + c.bytes + "y"), valid) << c.what << " inside text";
    const std::string out = written(c.bytes);
    EXPECT_EQ(out, "\"" + c.json + "\"") << c.what;
    EXPECT_TRUE(validUtf8(out)) << c.what;
  }
}

}  // namespace
}  // namespace vedad
