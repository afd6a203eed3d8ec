// The display loop against the fake dock: what each pass writes, in order.
#include "app/display.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "app/catalog.hpp"
#include "support/hid_fake.hpp"
#include "support/timing.hpp"
#include "surface/surface_fixture.hpp"

namespace vedad {
namespace {

using platform::FakeHid;
using Events = std::vector<std::string>;

// The dock's reports as short words: "DIS", "BAT 13", "data", "STP", "CLE 4", ...
Events eventsOf(const std::vector<std::vector<uint8_t>>& reports) {
  // A report of at least 8 bytes that opens with "CRT" is a command, and bytes 5 to 7 hold its
  // three-letter word. Anything else counts as image data and keeps no content, so a test compares
  // how many data reports there are and where, not the pictures in them.
  Events out;
  for (const auto& r : reports) {
    if (r.size() < 8 || r[0] != 'C' || r[1] != 'R' || r[2] != 'T') {
      out.push_back("data");
      continue;
    }
    std::string word(reinterpret_cast<const char*>(&r[5]), 3);
    if (word == "CON") word = "CONNECT";
    // The key number sits one byte further on in BAT (12) than in CLE (11).
    if (word == "BAT") word += fmt::format(" {}", r[12]);
    if (word == "CLE") word += fmt::format(" {}", r[11]);
    out.push_back(word);
  }
  return out;
}

// The reports one tile costs: its picture (one data report), or a clear for a blank tile.
void addTile(Events& e, int key, bool blank) {
  if (blank) {
    e.insert(e.end(), {fmt::format("CLE {}", key), "STP"});
  } else {
    e.insert(e.end(), {fmt::format("BAT {}", key), "data", "STP"});
  }
}

// Commands expected once before the first tile while Dock.Awake is false. Tests append tiles to a
// copy, so a wake that is repeated or missing fails the comparison.
const Events kWake = {"DIS", "LIG", "STP", "CONNECT"};

// An app whose dock is attached on the fake HID layer, with pictures for every face of the
// catalog (blank tiles have none: they are cleared).
struct DockedApp {
  DockedApp() : fake(std::make_shared<FakeHid>()) {
    Ports ports;
    ports.Hid = fake;
    // The empty pause keeps the loop's waits between reports from costing real time.
    ports.DockPause = [](std::chrono::milliseconds) {};
    app = newApp("", ports);
    fake->plug("dock#vid_5548&pid_6670&mi_00", "dock");
    app->Hid.setDockPath("dock");
    auto live = app->lock();
    live->Dock.Input.Dock = true;
  }

  // Takes the app lock itself, which is why the tests close their own locked block before calling
  // it. Pictures are keyed by the whole face, so a face that differs in name, colour, action or
  // number needs its own entry. The output key is read from the current panel because its face
  // depends on the port state.
  void loadPictures() {
    auto live = app->lock();
    Artwork art;
    auto add = [&](const Face& f) {
      if (f.Icon != "blank") art[f] = {"N" + f.Name + f.Action, "L" + f.Name + f.Action};
    };
    for (const Face& f : catalog(*live)) add(f);
    for (const Face& f : panel(*live).Tiles) add(f);  // whatever the output key shows now
    for (const Face& f : stripFaces) add(f);
    live->Dock.Art = std::move(art);
  }

  // Reading also empties the fake's record, so each call returns just the reports since the
  // previous one. Tests call it without using the result to drop the reports of a setup pass.
  Events written() {
    Events e = eventsOf(fake->reports());
    fake->clearWrites();
    return e;
  }

  std::shared_ptr<FakeHid> fake;
  std::unique_ptr<App> app;
};

TEST(Display, NothingWithoutDockOrPictures) {
  DockedApp d;
  Display loop(*d.app);
  // The two conditions are tried one at a time: first a dock without pictures, then pictures
  // without a dock. Either way the pass sends nothing and leaves Draws at 0.
  EXPECT_EQ(loop.pass().count(), 0);  // no pictures yet
  {
    auto live = d.app->lock();
    live->Dock.Input.Dock = false;
  }
  d.loadPictures();
  EXPECT_EQ(loop.pass().count(), 0);
  EXPECT_TRUE(d.written().empty());
  auto live = d.app->lock();
  EXPECT_EQ(live->Dock.Input.Draws, 0);
  EXPECT_FALSE(live->Dock.Awake);
}

TEST(Display, FirstDrawWakesWritesTilesAndStrip) {
  for (bool standard : {false, true}) {
    DockedApp d;
    {
      auto live = d.app->lock();
      live->Engine.StandardDock = standard;
    }
    d.loadPictures();
    Display loop(*d.app);
    EXPECT_EQ(loop.pass().count(), 0);

    Events expected = kWake;
    // Key numbers of the single-report dock, by tile: 13 - 3 * (t % 5) + t / 5. Tile 0 gives 13,
    // tile 4 gives 1, tile 5 gives 14 and tile 14 gives 3. The standard dock simply uses t + 1.
    const int single[15] = {13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
    for (int t = 0; t < 15; ++t) {
      addTile(expected, standard ? t + 1 : single[t], t >= 3 && t <= 8);  // home: two groups
    }
    // Only the single-report dock gets the strip, as keys 16 to 18 after the 15 tiles.
    if (!standard) {
      for (int key : {16, 17, 18}) addTile(expected, key, false);
    }
    EXPECT_EQ(d.written(), expected) << "standard " << standard;
    {
      auto live = d.app->lock();
      EXPECT_EQ(live->Dock.Input.Draws, 1);
      EXPECT_TRUE(live->Dock.Awake);
      EXPECT_EQ(live->Dock.Input.Error, "");
      EXPECT_EQ(live->Dock.Input.ImageWriteErrors, 0);
    }
    // Nothing changed: nothing is sent.
    loop.pass();
    EXPECT_TRUE(d.written().empty());
  }
}

TEST(Display, LitChangeRewritesTwoTilesAndRefreshRewritesAll) {
  DockedApp d;
  {
    auto live = d.app->lock();
    live->Dock.Tab = 1;
  }
  d.loadPictures();
  Display loop(*d.app);
  loop.pass();
  d.written();

  {
    auto live = d.app->lock();
    live->Engine.Tracks[0].Active = 2;  // the lit scene moves from tile 5 to tile 6
  }
  loop.pass();
  Events expected;
  // Tiles 5 and 6 are keys 14 and 11 in the single-report numbering; the other tiles and the strip
  // stay untouched.
  addTile(expected, 14, false);
  addTile(expected, 11, false);
  EXPECT_EQ(d.written(), expected);

  {
    auto live = d.app->lock();
    // A new ArtID makes every picture due again although no face or lit flag has changed.
    ++live->Dock.ArtID;
  }
  loop.pass();
  Events all = d.written();
  EXPECT_EQ(std::count(all.begin(), all.end(), "data"), 15 + 3);
  EXPECT_EQ(all.front(), "BAT 13");  // no new wake
  // A picture takes three reports (BAT, data, STP), so the third from the end is the BAT of the
  // last strip key.
  EXPECT_EQ(all[all.size() - 3], "BAT 18");
  auto live = d.app->lock();
  EXPECT_EQ(live->Dock.Input.Draws, 3);
}

TEST(Display, TabChangeInMidPassStopsBeforeTheNextTile) {
  DockedApp d;
  d.loadPictures();
  Display loop(*d.app);
  loop.pass();
  d.written();

  {
    auto live = d.app->lock();
    live->Dock.Tab = 1;
  }
  // While tile 0 of the scene tab is written, the operator switches to the colour tab.
  App& app = *d.app;
  d.fake->failWritesWhen([&app](std::size_t attempt, std::span<const uint8_t>) {
    // Attempt 0 is the BAT report of tile 0. The empty optional lets the write succeed, so tile 0
    // still gets its data and STP, and the tab is checked before tile 1.
    if (attempt == 0) app.lock()->Dock.Tab = 0;
    return std::optional<FakeHid::Fault>{};
  });
  loop.pass();
  Events expected;
  addTile(expected, 13, false);
  EXPECT_EQ(d.written(), expected);
  {
    auto live = d.app->lock();
    // A pass cut short is not counted as a draw, yet the dock stays awake and tile 0 is remembered
    // as written.
    EXPECT_EQ(live->Dock.Input.Draws, 1);
    EXPECT_TRUE(live->Dock.Awake);
  }

  // The colour tab shares tile 0 with the scene tab: the next pass starts at tile 1.
  d.fake->failWritesWhen({});
  loop.pass();
  Events next = d.written();
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.front(), "BAT 10");
  EXPECT_EQ(std::count(next.begin(), next.end(), "BAT 13"), 0);
  auto live = d.app->lock();
  EXPECT_EQ(live->Dock.Input.Draws, 2);
}

TEST(Display, UnplugInMidPass) {
  DockedApp d;
  d.loadPictures();
  Display loop(*d.app);
  loop.pass();
  d.written();
  {
    auto live = d.app->lock();
    ++live->Dock.ArtID;
  }
  // The dock goes away during tile 1's data report: that write and all later ones fail.
  App& app = *d.app;
  d.fake->failWritesWhen([&app](std::size_t attempt, std::span<const uint8_t>) {
    // Attempts 0 to 2 are tile 0's BAT, data and STP, and attempt 3 is tile 1's BAT, so attempt 4
    // is its data report.
    if (attempt < 4) return std::optional<FakeHid::Fault>{};
    if (attempt == 4) {
      auto live = app.lock();
      live->Dock.Input.Dock = false;
      live->Dock.Awake = false;
    }
    return std::optional<FakeHid::Fault>{
        FakeHid::Fault{FakeHid::Outcome::failed, "The device is not connected."}};
  });
  EXPECT_EQ(loop.pass(), kRecoveryPause);
  {
    auto live = d.app->lock();
    // The fake JPEG is the text built in loadPictures, so its length is 1 + 13 + 6 = 20 bytes in
    // UTF-8. The message names key 2, which is tile 1 counted from one, not device key 10.
    const std::size_t size = std::string("N왼쪽 조명target").size();
    EXPECT_EQ(live->Dock.Input.Error,
              fmt::format("MiraBox · key 2 JPEG {}: The device is not connected.", size));
    EXPECT_FALSE(live->Dock.Awake);
    EXPECT_EQ(live->Dock.Input.ImageWriteErrors, 3);
    EXPECT_EQ(live->Dock.Input.Draws, 1);
  }
  d.written();
  EXPECT_EQ(loop.pass().count(), 0);  // idle now
  EXPECT_TRUE(d.written().empty());

  // Back again: a fresh wake and every tile.
  {
    auto live = d.app->lock();
    live->Dock.Input.Dock = true;
  }
  d.fake->failWritesWhen({});
  loop.pass();
  Events again = d.written();
  ASSERT_GE(again.size(), 4u);
  EXPECT_EQ(Events(again.begin(), again.begin() + 4), kWake);
  auto live = d.app->lock();
  EXPECT_EQ(live->Dock.Input.Error, "");
  EXPECT_TRUE(live->Dock.Awake);
}

TEST(Display, StripFailureLeavesTilesAndIsRetried) {
  DockedApp d;
  d.loadPictures();
  d.fake->failWritesWhen([](std::size_t, std::span<const uint8_t> bytes) {
    // The hook sees one byte ahead of "CRT", so every offset is one higher than in eventsOf: the
    // word starts at 6 and the BAT key is at 13. Only strip key 16 is made to fail.
    if (bytes.size() > 13 && bytes[1] == 'C' && bytes[6] == 'B' && bytes[13] == 16) {
      return std::optional<FakeHid::Fault>{FakeHid::Fault{}};
    }
    return std::optional<FakeHid::Fault>{};
  });
  Display loop(*d.app);
  EXPECT_EQ(loop.pass(), kRecoveryPause);
  {
    auto live = d.app->lock();
    EXPECT_EQ(live->Dock.Input.Error, "MiraBox 로고 · key 16 BAT: write failed");
    EXPECT_TRUE(live->Dock.Awake);
    // The tiles were complete, so the pass counts as a draw even though the strip failed and a
    // recovery pause is asked for.
    EXPECT_EQ(live->Dock.Input.Draws, 1);
    EXPECT_EQ(live->Dock.Input.ImageWriteErrors, 3);
  }
  d.written();
  d.fake->failWritesWhen({});
  EXPECT_EQ(loop.pass().count(), 0);
  Events expected;
  // The retry sends all three strip keys, with no wake and no tiles.
  for (int key : {16, 17, 18}) addTile(expected, key, false);
  EXPECT_EQ(d.written(), expected);
  auto live = d.app->lock();
  EXPECT_EQ(live->Dock.Input.Error, "");
  EXPECT_EQ(live->Dock.Input.Draws, 2);
}

TEST(Display, FaceWithoutPictureFailsThePass) {
  DockedApp d;
  d.loadPictures();
  {
    auto live = d.app->lock();
    // Group 2 is on home tile 2, so tiles 0 and 1 are still written before the missing picture
    // ends the pass.
    live->Dock.Art->erase(groupFace(*live, 2));
  }
  Display loop(*d.app);
  EXPECT_EQ(loop.pass(), kRecoveryPause);
  Events e = d.written();
  Events expected = kWake;
  addTile(expected, 13, false);
  addTile(expected, 10, false);
  EXPECT_EQ(e, expected);
  auto live = d.app->lock();
  EXPECT_EQ(live->Dock.Input.Error, "MiraBox · 키 이미지가 없습니다");
  // Unlike a strip failure, a missing tile picture clears Awake.
  EXPECT_FALSE(live->Dock.Awake);
}

TEST(Display, LoopDrawsAndStops) {
  DockedApp d;
  d.loadPictures();
  std::jthread loop([&](std::stop_token stop) { display(*d.app, stop); });
  EXPECT_TRUE(testing::eventually([&] { return d.app->lock()->Dock.Input.Draws == 1; }));
  loop.request_stop();
  // Joining first means the count below is read after the loop has ended; it is still 1 because
  // nothing changed after the first draw.
  loop.join();
  EXPECT_EQ(d.app->lock()->Dock.Input.Draws, 1);
}

}  // namespace
}  // namespace vedad
