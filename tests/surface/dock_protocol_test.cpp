// The dock's reports byte by byte, key numbers, pauses, retries and error texts.
#include "surface/dock_protocol.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/hid_fake.hpp"

namespace vedad {
namespace {

using Bytes = std::vector<uint8_t>;
using platform::FakeHid;

// A 512-byte report: the given leading bytes, then zeros.
Bytes report(std::initializer_list<uint8_t> head) {
  // The leading bytes must fit in kReportSize, as the copy does not check.
  Bytes r(kReportSize, 0);
  std::copy(head.begin(), head.end(), r.begin());
  return r;
}

Bytes bytesOf(const Report& r) {
  return Bytes(r.begin(), r.end());
}

// Records every pause instead of sleeping.
struct Pauses {
  Pauses() = default;
  // The pause callback holds this object's address; a copy would go on recording into the
  // original.
  Pauses(const Pauses&) = delete;
  std::vector<long> taken;
  const Pause pause = [this](std::chrono::milliseconds ms) { taken.push_back(ms.count()); };
};

// A dock on the fake HID layer, found and attached as its reader would leave it; an empty pause
// sleeps.
struct Dock {
  explicit Dock(Pause pause = {}) : fake(std::make_shared<FakeHid>()), hid(fake, std::move(pause)) {
    fake->plug("dock#vid_5548&pid_6670&mi_00", "dock");
    hid.setDockPath("dock");
  }
  // Declared before the transport because members are initialised in this order and hid is built
  // from the shared pointer.
  std::shared_ptr<FakeHid> fake;
  HidTransport hid;
};

// A picture whose byte i is i mod 251, so pieces are told apart.
std::string picture(std::size_t length) {
  std::string p(length, '\0');
  // 251 does not divide 512, so pieces start with different values: byte 0 is 0, byte 512 is 10
  // and byte 1024 is 20.
  for (std::size_t i = 0; i < length; ++i) p[i] = static_cast<char>(i % 251);
  return p;
}

TEST(DockProtocol, WakeSendsDisLigStpConnectWithPauses) {
  Pauses pauses;
  Dock dock(pauses.pause);
  ASSERT_TRUE(wakeDock(dock.hid));
  std::vector<Bytes> expected = {
      report({'C', 'R', 'T', 0, 0, 'D', 'I', 'S'}),
      report({'C', 'R', 'T', 0, 0, 'L', 'I', 'G', 0, 0, 50}),
      report({'C', 'R', 'T', 0, 0, 'S', 'T', 'P'}),
      report({'C', 'R', 'T', 0, 0, 'C', 'O', 'N', 'N', 'E', 'C', 'T'}),
  };
  EXPECT_EQ(dock.fake->reports(), expected);
  // On the wire each report follows the report ID 0.
  for (const FakeHid::Write& w : dock.fake->writes()) {
    ASSERT_EQ(w.bytes.size(), 513u);
    EXPECT_EQ(w.bytes[0], 0);
    EXPECT_EQ(w.path, "dock");
  }
  // Every report is followed by a pause, the last one included.
  EXPECT_EQ(pauses.taken, (std::vector<long>{25, 25, 25, 25}));
}

TEST(DockProtocol, WakeStopsAtTheFirstReportThatFailsThreeTimes) {
  Pauses pauses;
  Dock dock(pauses.pause);
  // DIS goes through; LIG fails all three attempts.
  dock.fake->failWrite(1, {FakeHid::Outcome::failed, "device busy"});
  // The number counts write attempts, not reports: 0 is DIS, and 1 to 3 are the attempts at LIG.
  dock.fake->failWrite(2, {FakeHid::Outcome::failed, "device busy"});
  dock.fake->failWrite(3, {FakeHid::Outcome::failed, "device gone"});
  auto woke = wakeDock(dock.hid);
  ASSERT_FALSE(woke);
  EXPECT_EQ(woke.error().text(), "device gone");  // unchanged, no prefix
  // One write for DIS and three for LIG; STP and CONNECT are not tried after the failure.
  EXPECT_EQ(dock.fake->writes().size(), 4u);
  // There is no pause after the third failure, since no attempt follows it.
  EXPECT_EQ(pauses.taken, (std::vector<long>{25, 25, 25}));  // after DIS, then two retries
}

TEST(DockProtocol, PictureOf4660BytesIsBatTenPiecesAndStp) {
  Pauses pauses;
  Dock dock(pauses.pause);
  std::string p = picture(4660);
  // 4660 is 0x1234, so the two low length bytes in BAT differ and a swapped order would show.
  ASSERT_TRUE(writeKey(0, p, true, dock.hid.sender(), dock.hid.pause()));
  auto sent = dock.fake->reports();
  // Nine full pieces take 4608 bytes and a tenth takes the remaining 52; BAT and STP make it
  // twelve reports.
  ASSERT_EQ(sent.size(), 12u);
  // Tile 0 in the single-report numbering is key 13.
  EXPECT_EQ(sent[0], report({'C', 'R', 'T', 0, 0, 'B', 'A', 'T', 0x00, 0x00, 0x12, 0x34, 13}));
  for (int i = 0; i < 10; ++i) {
    std::size_t from = 512u * i;
    std::size_t n = std::min<std::size_t>(512, 4660 - from);
    Bytes piece(kReportSize, 0);
    std::copy_n(p.begin() + from, n, piece.begin());
    EXPECT_EQ(sent[1 + i], piece) << "piece " << i;
  }
  // The last piece holds the remaining 52 bytes.
  EXPECT_EQ(sent[10][51], static_cast<uint8_t>(4659 % 251));
  EXPECT_EQ(sent[10][52], 0);
  EXPECT_EQ(sent[11], report({'C', 'R', 'T', 0, 0, 'S', 'T', 'P'}));
  // One pause per report: 6 ms after BAT and after each of the ten pieces, then 50 ms after STP.
  std::vector<long> expected(10, 6);
  expected.push_back(6);
  expected.push_back(50);
  EXPECT_EQ(pauses.taken, expected);
}

TEST(DockProtocol, PiecesAtThe512ByteBoundary) {
  Pauses pauses;
  struct Case {
    std::size_t length;
    std::size_t pieces;
  };
  // 512 bytes fill one piece exactly and must not add an empty second one; 513 bytes leave a
  // single byte for a second piece.
  for (Case c : {Case{512, 1}, Case{513, 2}}) {
    Dock dock(pauses.pause);
    std::string p = picture(c.length);
    ASSERT_TRUE(sendImage(14, p, false, dock.hid.sender(), dock.hid.pause()));
    auto sent = dock.fake->reports();
    ASSERT_EQ(sent.size(), c.pieces + 2) << c.length;
    // Tile 14 in the standard numbering is key 15.
    EXPECT_EQ(sent[0], report({'C', 'R', 'T', 0, 0, 'B', 'A', 'T', 0, 0, uint8_t(c.length >> 8),
                               uint8_t(c.length), 15}));
    EXPECT_EQ(Bytes(sent[1].begin(), sent[1].end()), Bytes(p.begin(), p.begin() + 512));
    if (c.pieces == 2) {
      // The byte at offset 512 is 512 mod 251 = 10, and the rest of the piece is zero padding.
      EXPECT_EQ(sent[2], report({uint8_t(512 % 251)}));
    }
  }
}

TEST(DockProtocol, ClearIsCleThenStp) {
  Pauses pauses;
  Dock dock(pauses.pause);
  // Tile 4 is key 1 in the single-report numbering, hence the 1 at byte 11 of CLE.
  ASSERT_TRUE(clearKey(4, true, dock.hid.sender(), dock.hid.pause()));
  std::vector<Bytes> expected = {
      report({'C', 'R', 'T', 0, 0, 'C', 'L', 'E', 0, 0, 0, 1}),
      report({'C', 'R', 'T', 0, 0, 'S', 'T', 'P'}),
  };
  EXPECT_EQ(dock.fake->reports(), expected);
  // The same spacing as for a picture: 6 ms after the command and 50 ms after STP.
  EXPECT_EQ(pauses.taken, (std::vector<long>{6, 50}));
}

TEST(DockProtocol, KeyNumbersInBothNumberings) {
  // The first 15 run in rows of five tiles: the key is 13 + row - 3 * column. Tile 7 is row 1,
  // column 2, so 13 + 1 - 6 = 8. The last three equal index + 1, as in the standard numbering.
  const int single[18] = {13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3, 16, 17, 18};
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(keyNumber(i, true), single[i]) << i;
    EXPECT_EQ(keyNumber(i, false), i + 1) << i;
  }
  EXPECT_EQ(bytesOf(cleReport(keyNumber(16, true))),
            report({'C', 'R', 'T', 0, 0, 'C', 'L', 'E', 0, 0, 0, 17}));
}

TEST(DockProtocol, RetryReportMakesThreeAttempts25msApart) {
  struct Case {
    int failures;
    int attempts;
    bool ok;
  };
  // Success at once, success on the last allowed attempt, and failure of all three.
  for (Case c : {Case{0, 1, true}, Case{2, 3, true}, Case{3, 3, false}}) {
    Pauses pauses;
    int attempts = 0;
    auto result = retryReport(
        [&](const Report&) -> Status {
          ++attempts;
          if (attempts <= c.failures) return fail("attempt " + std::to_string(attempts));
          return {};
        },
        stpReport(), pauses.pause);
    EXPECT_EQ(attempts, c.attempts) << c.failures;
    EXPECT_EQ(result.has_value(), c.ok) << c.failures;
    if (!c.ok) {
      // The error returned is that of the last attempt, not the first.
      EXPECT_EQ(result.error().text(), "attempt 3");
    }
    // Pauses lie between attempts only, so a first-time success takes none and three attempts take
    // two.
    EXPECT_EQ(pauses.taken, std::vector<long>(c.attempts - 1, 25)) << c.failures;
  }
}

TEST(DockProtocol, ATransferThatNeededARetryIsSentAgainFromBat) {
  Pauses pauses;
  Dock dock(pauses.pause);
  // Write 2 is the second data report's first attempt of a 1000-byte picture.
  dock.fake->failWrite(2);
  ASSERT_TRUE(writeKey(3, picture(1000), false, dock.hid.sender(), dock.hid.pause()));
  auto writes = dock.fake->writes();
  // Pass one: BAT, data, data (failed), data, STP; pass two: BAT, data, data, STP.
  ASSERT_EQ(writes.size(), 9u);
  // The retry of this report succeeded, yet the whole picture is sent once more: a pass counts as
  // good only if none of its reports needed a retry.
  EXPECT_EQ(writes[2].outcome, FakeHid::Outcome::failed);
  // Write 5 opens the second pass. Without its report ID it is the same BAT again: 0x03E8 is 1000
  // bytes, and tile 3 is key 4.
  EXPECT_EQ(Bytes(writes[5].bytes.begin() + 1, writes[5].bytes.end()),
            report({'C', 'R', 'T', 0, 0, 'B', 'A', 'T', 0, 0, 0x03, 0xE8, 4}));
}

TEST(DockProtocol, FiveTransfersThatEachNeededARetryAreReported) {
  Pauses pauses;
  Dock dock(pauses.pause);
  // Every BAT's first attempt fails (a short write), the retry succeeds.
  bool lastWasBat = false;
  dock.fake->failWritesWhen(
      [&](std::size_t, std::span<const uint8_t> bytes) -> std::optional<FakeHid::Fault> {
        // The report ID at byte 0 moves the command word to bytes 6 to 8.
        bool bat = bytes[6] == 'B' && bytes[7] == 'A' && bytes[8] == 'T';
        // A BAT right after another BAT is the retry and goes through. The data and STP that
        // follow reset the flag, so the next pass fails its first attempt again.
        bool first = bat && !lastWasBat;
        lastWasBat = bat;
        if (first) return FakeHid::Fault{FakeHid::Outcome::shortened, ""};
        return std::nullopt;
      });
  auto written = writeKey(0, picture(100), false, dock.hid.sender(), dock.hid.pause());
  ASSERT_FALSE(written);
  // Each report got through in the end, so the text names no report, only the repeated trouble.
  EXPECT_EQ(written.error().text(), "key 1: USB 전송 오류 반복");
  int bats = 0;
  // Checking one byte is enough: at this place STP has 'S' and the 100-byte picture has the value
  // 5.
  for (const FakeHid::Write& w : dock.fake->writes()) bats += w.bytes[6] == 'B';
  EXPECT_EQ(bats, 10);  // five passes, two attempts each; no sixth pass
}

TEST(DockProtocol, ErrorTextsNameTheTileAndKeepTheCause) {
  Pauses pauses;
  struct Case {
    const char* name;
    int index;
    std::size_t length;
    std::size_t failFrom;  // the first write attempt that fails, and all later ones
    bool clear;
    const char* text;
  };
  // failFrom counts the clean writes before the fault: BAT is 0, pieces start at 1. The length in
  // a JPEG text is what was still unsent, so the third piece of 3000 bytes gives 3000 - 1024 =
  // 1976.
  const Case cases[] = {
      {"bat", 2, 100, 0, false, "key 3 BAT: boom"},
      {"first piece", 0, 3000, 1, false, "key 1 JPEG 3000: boom"},
      {"third piece", 0, 3000, 3, false, "key 1 JPEG 1976: boom"},
      {"stp", 5, 100, 2, false, "key 6 STP: boom"},
      {"cle", 4, 0, 0, true, "key 5 CLE: boom"},
      {"stp of a clear", 4, 0, 1, true, "key 5 STP: boom"},
  };
  for (const Case& c : cases) {
    // The expected text is the same in both numberings, as it uses the tile index + 1 and not the
    // key sent to the dock.
    for (bool single : {true, false}) {
      Dock dock(pauses.pause);
      dock.fake->failWritesWhen(
          [&](std::size_t attempt, std::span<const uint8_t>) -> std::optional<FakeHid::Fault> {
            if (attempt >= c.failFrom) return FakeHid::Fault{FakeHid::Outcome::failed, "boom"};
            return std::nullopt;
          });
      auto result = c.clear ? clearKey(c.index, single, dock.hid.sender(), dock.hid.pause())
                            : writeKey(c.index, picture(c.length), single, dock.hid.sender(),
                                       dock.hid.pause());
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().text(), c.text) << c.name;
      // The added prefix wraps the transport's error, which stays reachable as the cause.
      ASSERT_NE(result.error().cause(), nullptr) << c.name;
      EXPECT_EQ(result.error().cause()->text(), "boom") << c.name;
      // Each report had its three attempts and nothing came after the failed one.
      EXPECT_EQ(dock.fake->writes().size(), c.failFrom + 3) << c.name;
    }
  }
}

TEST(DockTransport, SendDockWritesReportIdZeroAndChecksTheLength) {
  Dock dock;
  ASSERT_TRUE(dock.hid.sendDock(stpReport()));
  dock.fake->failWrite(1, {FakeHid::Outcome::shortened, ""});
  auto shortened = dock.hid.sendDock(stpReport());
  ASSERT_FALSE(shortened);
  // A shortened write has no message of its own here, so the transport supplies this text.
  EXPECT_EQ(shortened.error().text(), "short write");
  dock.hid.setDockPath("");
  // With an empty path the send still reaches the HID layer, which records the attempt and fails
  // it.
  EXPECT_FALSE(dock.hid.sendDock(stpReport()));
  auto writes = dock.fake->writes();
  // Three sends gave three writes: sendDock itself does not retry.
  ASSERT_EQ(writes.size(), 3u);
  Bytes wire(513, 0);
  // Each letter sits one place later than in the report, behind the report ID.
  wire[1] = 'C', wire[2] = 'R', wire[3] = 'T', wire[6] = 'S', wire[7] = 'T', wire[8] = 'P';
  EXPECT_EQ(writes[0].bytes, wire);
  EXPECT_EQ(writes[2].path, "");
  EXPECT_EQ(writes[2].outcome, FakeHid::Outcome::failed);
}

}  // namespace
}  // namespace vedad
