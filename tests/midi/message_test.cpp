// MIDI bytes to events: each case is one byte stream and the events it must give.
#include <gtest/gtest.h>

#include "surface/midi/message.hpp"

namespace vedad {
namespace {

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  // (kind, channel, number, value, max) per event
  std::vector<std::tuple<MidiKind, int, int, int, int>> events;
};

TEST(MidiReader, DecodesStreams) {
  using enum MidiKind;
  // In a 14-bit pair the second control's number is the first's plus 32. 0x40 on control 1 is
  // reported at once as 64 of 127, then 0x01 on 33 gives (64 << 7) | 1 = 8193 of 16383, still as
  // control 1. After control 2 the partner would be 34, so 33 stands alone. Pitch bend sends its
  // low seven bits first: 0, 0x40 is 64 << 7 = 8192. A note off reads as value 0 whatever its
  // release velocity, here 40.
  const std::vector<Case> cases = {
      {"7-bit control stream",
       {0xB0, 7, 0, 0xB0, 7, 64, 0xB0, 7, 127},
       {{control, 0, 7, 0, 127}, {control, 0, 7, 64, 127}, {control, 0, 7, 127, 127}}},
      {"running status",
       {0xB2, 1, 10, 1, 20, 2, 30},
       {{control, 2, 1, 10, 127}, {control, 2, 1, 20, 127}, {control, 2, 2, 30, 127}}},
      {"14-bit pair: MSB then LSB",
       {0xB0, 1, 0x40, 0xB0, 33, 0x01},
       {{control, 0, 1, 0x40, 127}, {control, 0, 1, (0x40 << 7) | 1, 16383}}},
      {"14-bit pair in running status, ends exact",
       {0xB0, 1, 127, 33, 127, 1, 0, 33, 0},
       {{control, 0, 1, 127, 127},
        {control, 0, 1, 16383, 16383},
        {control, 0, 1, 0, 127},
        {control, 0, 1, 0, 16383}}},
      {"an LSB number not after its MSB is a control of its own",
       {0xB0, 2, 5, 0xB0, 33, 9},
       {{control, 0, 2, 5, 127}, {control, 0, 33, 9, 127}}},
      {"note on, note on velocity 0 and note off",
       {0x91, 60, 100, 60, 0, 0x81, 61, 40},
       {{note, 1, 60, 100, 127}, {note, 1, 60, 0, 127}, {note, 1, 61, 0, 127}}},
      {"pitch bend at full resolution",
       {0xE3, 0x7F, 0x7F, 0xE3, 0, 0x40},
       {{bend, 3, 0, 16383, 16383}, {bend, 3, 0, 8192, 16383}}},
      {"exclusive and clock skipped, running status kept across clock",
       {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xB0, 7, 0xF8, 50, 0xFE, 7, 60},
       {{control, 0, 7, 50, 127}, {control, 0, 7, 60, 127}}},
      {"data without a status is dropped; an exclusive ends running status",
       {7, 50, 0xB0, 7, 1, 0xF0, 1, 2, 0xF7, 7, 2},
       {{control, 0, 7, 1, 127}}},
      {"program change and pressure pass by",
       {0xC0, 5, 0xD0, 9, 0x90, 1, 1},
       {{note, 0, 1, 1, 127}}},
  };
  for (const Case& c : cases) {
    // Each case needs a reader of its own, since running status and a waiting MSB carry over from
    // one read to the next.
    MidiReader reader;
    std::vector<MidiEvent> got;
    // Byte by byte: a message split over reads reads the same.
    for (uint8_t b : c.bytes) {
      // Most reads give no event; one appears only with the byte that completes a message.
      auto part = reader.read(std::span<const uint8_t>(&b, 1));
      got.insert(got.end(), part.begin(), part.end());
    }
    // This has to stop the test on a mismatch, because the loop below indexes the expected events
    // by the position in got.
    ASSERT_EQ(got.size(), c.events.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto& [kind, channel, number, value, max] = c.events[i];
      // The parentheses keep the commas inside the braces from splitting the macro's arguments.
      EXPECT_EQ(got[i].Control, (MidiControl{kind, channel, number})) << c.name << " #" << i;
      EXPECT_EQ(got[i].Value, value) << c.name << " #" << i;
      EXPECT_EQ(got[i].Max, max) << c.name << " #" << i;
    }
  }
}

// Both ends must come out exact at either resolution, or a fader could never reach full or zero.
// Between them the result is a whole percent: 64 of 127 is 50.4 and gives 50. As a button, a
// control is down from 64 and a note from velocity 1, while a bend is not down even at its
// maximum.
TEST(MidiReader, PercentEndsAndButtons) {
  EXPECT_EQ(percentOf({{}, 0}), 0);
  EXPECT_EQ(percentOf({{}, 127}), 100);
  EXPECT_EQ(percentOf({{}, 16383, 16383}), 100);
  EXPECT_EQ(percentOf({{}, 64}), 50);
  EXPECT_TRUE((MidiEvent{{MidiKind::control, 0, 1}, 64}).Down());
  EXPECT_FALSE((MidiEvent{{MidiKind::control, 0, 1}, 63}).Down());
  EXPECT_TRUE((MidiEvent{{MidiKind::note, 0, 1}, 1}).Down());
  EXPECT_FALSE((MidiEvent{{MidiKind::note, 0, 1}, 0}).Down());
  EXPECT_FALSE((MidiEvent{{MidiKind::bend, 0, 0}, 16383, 16383}).Down());
}

}  // namespace
}  // namespace vedad
