// UTF-16 text and Windows command lines, shared by both operating systems' code.
#include <gtest/gtest.h>

#include "platform/common/text16.hpp"
#include "platform/serial_port.hpp"

namespace vedad::platform {
namespace {

TEST(Text16, RoundTripsAndReplacesBrokenText) {
  const std::string texts[] = {"", "COM3", "연출 쇼", "😀 a", "C:\\Users\\연출\\AppData"};
  for (const auto& t : texts) EXPECT_EQ(fromUtf16(toUtf16(t)), t) << t;
  EXPECT_EQ(toUtf16("😀"), std::u16string(u"\xD83D\xDE00"));
  EXPECT_EQ(toUtf16("a\xFF"
                    "b"),
            std::u16string(u"a\uFFFDb"));
  // Never a lone surrogate: each byte of the encoded surrogate is broken on its own.
  EXPECT_EQ(toUtf16("\xED\xA0\x80"), std::u16string(u"\uFFFD\uFFFD\uFFFD"));
  EXPECT_EQ(fromUtf16(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

// What CommandLineToArgvW gives back is the argument as it was.
TEST(CommandLine, ArgumentsSurviveTheParser) {
  // Quotes are added for an empty argument, a space, a tab or a quote. Backslashes are doubled
  // only in front of a quote, including the closing one, so a\b stays as it is.
  struct Case {
    std::string argument;
    std::u16string quoted;
  };
  const Case cases[] = {
      {"/S", u"/S"},
      {"", u"\"\""},
      {"KR570 Vedad.exe", u"\"KR570 Vedad.exe\""},
      {"C:\\Program Files\\", u"\"C:\\Program Files\\\\\""},
      {"a\\b", u"a\\b"},
      {"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {"x\\\"y", u"\"x\\\\\\\"y\""},
      {"tab\there", u"\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteArgument(toUtf16(c.argument)), c.quoted) << c.argument;
  EXPECT_EQ(commandLine({"KR570-Vedad-Setup-x64.exe", "/S", "/KR570Restart"}),
            u"KR570-Vedad-Setup-x64.exe /S /KR570Restart");
}

// Names are compared as text, so COM10 comes before COM2, and duplicates are kept. The flag
// selects the Windows rule, which drops other names.
TEST(SortPorts, PlainByteOrderAndOnlyUpperCaseComOnWindows) {
  EXPECT_EQ(sortPorts({"COM2", "COM10", "COM1", "COM1"}, true),
            (std::vector<std::string>{"COM1", "COM1", "COM10", "COM2"}));
  EXPECT_EQ(sortPorts({"COM3", "com4", "\\Device\\X"}, true), (std::vector<std::string>{"COM3"}));
  EXPECT_EQ(sortPorts({"/dev/ttyUSB1", "/dev/ttyACM0"}, false),
            (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB1"}));
}

}  // namespace
}  // namespace vedad::platform
