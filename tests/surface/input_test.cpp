#include "surface/input.hpp"

#include <gtest/gtest.h>

#include "app/key_press.hpp"
#include "base/json.hpp"
#include "surface/panel.hpp"
#include "surface/surface_fixture.hpp"

namespace vedad {
namespace {

using test::ShowBuilder;

// A dock report after its report-ID byte: "ACK", two bytes, "OK", two bytes, key, state.
std::vector<uint8_t> dockReport(uint8_t key, uint8_t state, std::size_t size = 11) {
  std::vector<uint8_t> r = {'A', 'C', 'K', 0x12, 0x34, 'O', 'K', 0, 0, key, state};
  r.resize(size, 0xee);
  return r;
}

std::vector<uint8_t> padReport(std::array<uint8_t, 4> nibbles, uint8_t mask) {
  return {nibbles[0], nibbles[1], nibbles[2], nibbles[3], mask, 0, 0};
}

TEST(InputDecode, DockFormats) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool single;
    std::vector<int> keys;
  };
  auto noOK = dockReport(3, 1);
  noOK[6] = 'X';
  const Case cases[] = {
      {dockReport(3, 1), false, {2}},
      {dockReport(3, 0), false, {}},  // the release report of the standard format
      {dockReport(1, 1), false, {0}},
      {dockReport(15, 1, 512), false, {14}},
      {dockReport(13, 0), true, {0}},
      {dockReport(13, 1), true, {}},
      {dockReport(1, 0), true, {4}},
      {dockReport(3, 0), true, {14}},
      {dockReport(15, 0), true, {10}},
      {dockReport(11, 0), true, {6}},
      {dockReport(0, 1), false, {}},
      {dockReport(16, 1), false, {}},
      {dockReport(16, 0), true, {}},
      {dockReport(3, 1, 10), false, {}},
      {noOK, false, {}},
  };
  for (const auto& c : cases) {
    Input in;
    EXPECT_EQ(decode(in, true, c.bytes, c.single), c.keys)
        << "key " << int(c.bytes.size() > 9 ? c.bytes[9] : -1) << " single " << c.single;
  }
  // The whole single-report numbering, key code 1 to 15.
  const int index[15] = {4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11, 0, 5, 10};
  for (uint8_t k = 1; k <= 15; ++k) {
    Input in;
    EXPECT_EQ(decode(in, true, dockReport(k, 0), true), std::vector<int>{index[k - 1]}) << int(k);
  }
}

TEST(InputDecode, PadMaskAndHeldButtons) {
  Input in;
  auto first = padReport({0x21, 0, 0, 0}, 0x03);
  EXPECT_EQ(decode(in, false, first, true), (std::vector<int>{15, 20}));
  EXPECT_EQ(in.Mask, 0x03);
  EXPECT_EQ(decode(in, false, first, true), std::vector<int>{});  // still held
  EXPECT_EQ(decode(in, false, padReport({0, 0, 0, 0}, 0x03), true), std::vector<int>{});
  EXPECT_EQ(decode(in, false, first, true), (std::vector<int>{15, 20}));

  // Channel 1 leaves the mask while its red bit stays set: released; back again: a new press.
  EXPECT_EQ(decode(in, false, padReport({0x21, 0, 0, 0}, 0x02), true), std::vector<int>{});
  EXPECT_EQ(decode(in, false, first, true), std::vector<int>{15});

  // Channel 8 white is the last button; a short report changes nothing.
  EXPECT_EQ(decode(in, false, padReport({0x21, 0, 0, 0x80}, 0x83), true), std::vector<int>{46});
  EXPECT_EQ(decode(in, false, std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 0xff, 0}, true),
            std::vector<int>{});
  EXPECT_EQ(in.Mask, 0x83);
}

TEST(InputReport, DockPressRunsTileAndRecords) {
  auto app = newApp("");
  {
    auto live = app->lock();
    live->Engine.StandardDock = true;
    live->Dock.Tab = 0;
  }
  // Tile 2 on the colour tab is the scene tab key.
  auto bytes = dockReport(3, 1, 20);
  report(*app, true, bytes);
  {
    auto live = app->lock();
    EXPECT_EQ(live->Dock.Tab, 1);
    EXPECT_EQ(live->Dock.Input.Last, "MiraBox · 03");
    EXPECT_GT(live->Dock.Input.At, 0);
    EXPECT_EQ(live->Dock.Input.Reports, 1);
    EXPECT_EQ(live->Dock.Input.Raw, "41 43 4b 12 34 4f 4b 00 00 03 01 ee ee ee ee ee");
    live->Dock.Input.At = 0;
  }
  report(*app, true, dockReport(3, 0));  // release: counted, nothing runs
  auto live = app->lock();
  EXPECT_EQ(live->Dock.Input.Reports, 2);
  EXPECT_EQ(live->Dock.Input.At, 0);
  EXPECT_EQ(live->Dock.Input.Raw, "41 43 4b 12 34 4f 4b 00 00 03 00");
  EXPECT_EQ(live->Dock.Tab, 1);
}

TEST(InputReport, PadRecordsEveryPressAndSkipsEmptyKeys) {
  auto app = newApp("");
  {
    auto live = app->lock();
    live->Engine.Keys[15] = "";  // channel 1 red does nothing
  }
  report(*app, false, padReport({0x21, 0, 0, 0}, 0x03));
  auto live = app->lock();
  EXPECT_EQ(live->Dock.Input.Last, "8C · 2번 초록");
  EXPECT_GT(live->Dock.Input.At, 0);
  EXPECT_EQ(live->Dock.Input.Reports, 0);
  EXPECT_EQ(live->Dock.Input.Raw, "");
}

TEST(Press, Navigation) {
  auto app = newApp("");
  auto live = app->lock();
  const Instant now{};
  ShowBuilder(*live).groups(12);

  EXPECT_EQ(press(*live, 15, now).error().text(), "버튼 범위 오류");
  EXPECT_EQ(press(*live, -1, now).error().text(), "버튼 범위 오류");

  // Home: the levels key opens the level tab on the page of the current target.
  live->Engine.Target = 5;
  ASSERT_TRUE(press(*live, 14, now));
  EXPECT_EQ(live->Dock.Tab, 6);
  EXPECT_EQ(live->Dock.Page[6], 2);
  // Tile 3 there, page 1: group 4, and the home page that holds it.
  live->Dock.Page[6] = 1;
  live->Dock.Page[3] = 1;
  ASSERT_TRUE(press(*live, 3, now));
  EXPECT_EQ(live->Engine.Target, 4);
  EXPECT_EQ(live->Dock.Page[3], 0);
  EXPECT_EQ(live->Dock.Tab, 6);
  ASSERT_TRUE(press(*live, 1, now));  // the rig
  EXPECT_EQ(live->Engine.Target, 0);
  ASSERT_TRUE(press(*live, 14 - 10, now));  // "다음 그룹": forward through 6 pages
  EXPECT_EQ(live->Dock.Page[6], 2);
  ASSERT_TRUE(press(*live, 0, now));  // back home
  EXPECT_EQ(live->Dock.Tab, 3);
  EXPECT_EQ(live->Engine.Target, 0);
  EXPECT_EQ(live->Dock.Page[6], 2);

  // Home page 1 of 2: "다음" wraps to page 0.
  live->Dock.Page[3] = 1;
  ASSERT_TRUE(press(*live, 9, now));
  EXPECT_EQ(live->Dock.Page[3], 0);
  ASSERT_TRUE(press(*live, 12, now));
  EXPECT_EQ(live->Dock.Tab, 5);
  EXPECT_EQ(live->Dock.Page[5], 0);
  ASSERT_TRUE(press(*live, 0, now));
  ASSERT_TRUE(press(*live, 13, now));
  EXPECT_EQ(live->Dock.Tab, 7);
}

TEST(Press, TargetsAndActions) {
  auto app = newApp("");
  auto live = app->lock();
  ShowBuilder(*live).groups(12);
  const Instant now = Clock::now();
  live->Dock.Page[3] = 1;
  ASSERT_TRUE(press(*live, 2, now));  // home page 1, tile 2: group 10
  EXPECT_EQ(live->Engine.Target, 10);
  EXPECT_EQ(live->Dock.Tab, 4);

  ASSERT_TRUE(press(*live, 10, now));  // the group's own blackout
  EXPECT_TRUE(live->Engine.Held[9]);
  EXPECT_FALSE(live->Engine.Black);
  ASSERT_TRUE(press(*live, 10, now));  // and its restore
  EXPECT_FALSE(live->Engine.Held[9]);

  ASSERT_TRUE(press(*live, 1, now));  // colour tab, then its first colour for group 10
  ASSERT_TRUE(press(*live, 5, now));
  EXPECT_EQ(live->Engine.Looks[9].Color, "#ffe0ad");
  EXPECT_NE(live->Engine.Looks[0].Color, "#ffe0ad");

  ASSERT_TRUE(press(*live, 0, now));  // home, then the rig and the whole-rig blackout
  ASSERT_TRUE(press(*live, 0, now));
  EXPECT_EQ(live->Engine.Target, 0);
  ASSERT_TRUE(press(*live, 0, now));  // tab 4: back home
  ASSERT_TRUE(press(*live, 10, now));
  EXPECT_TRUE(live->Engine.Black);
  EXPECT_TRUE(panel(*live).Lit[10]);
}

TEST(Press, TabKeyRefreshesItsOwnTab) {
  auto app = newApp("");
  auto live = app->lock();
  live->Dock.Tab = 1;
  ASSERT_TRUE(press(*live, 2, Instant{}));
  EXPECT_EQ(live->Dock.ArtID, 1u);  // no pictures loaded yet
  live->Dock.Art = Artwork{};
  ASSERT_TRUE(press(*live, 2, Instant{}));
  EXPECT_EQ(live->Dock.ArtID, 2u);
  ASSERT_TRUE(press(*live, 1, Instant{}));
  EXPECT_EQ(live->Dock.Tab, 0);
  EXPECT_EQ(live->Dock.ArtID, 2u);
  // On a tab with one page "forward" stays on page 0; the home tab's refresh key counts up.
  live->Dock.Tab = 3;
  live->Dock.Page[3] = 4;
  ASSERT_TRUE(press(*live, 9, Instant{}));
  EXPECT_EQ(live->Dock.ArtID, 3u);
}

TEST(Press, ForwardFromClampedPage) {
  auto app = newApp("");
  auto live = app->lock();
  live->Dock.Tab = 5;
  live->Dock.Page[5] = 3;
  ShowBuilder(*live).presets(10);
  ASSERT_TRUE(press(*live, 4, Instant{}));  // page 1 of 2, shown clamped, wraps to 0
  EXPECT_EQ(live->Dock.Page[5], 0);
}

}  // namespace
}  // namespace vedad
