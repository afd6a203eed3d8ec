#include "app/catalog.hpp"

#include <gtest/gtest.h>

#include <set>

#include "surface/panel.hpp"
#include "surface/surface_fixture.hpp"

namespace vedad {
namespace {

using test::ShowBuilder;

TEST(Catalog, DeterministicWithoutRepeats) {
  auto app = newApp("");
  auto live = app->lock();
  ShowBuilder(*live).presets(3).cues(2);
  auto first = catalog(*live);
  // Where the operator stands does not matter.
  live->Dock.Tab = 2;
  live->Engine.Target = 1;
  live->Engine.Black = true;
  live->Engine.Tempo.BPM = 77;
  auto second = catalog(*live);
  EXPECT_EQ(first, second);
  std::set<Face> unique(first.begin(), first.end());
  EXPECT_EQ(unique.size(), first.size());
  EXPECT_EQ(live->Dock.Tab, 2);  // the live record is left alone
  EXPECT_EQ(live->Engine.Target, 1);
}

TEST(Catalog, OrderOfTheExampleShow) {
  auto app = newApp("");
  auto live = app->lock();
  auto faces = catalog(*live);
  ASSERT_GT(faces.size(), 300u);
  // Tab 0 page 0 comes first: the navigation row, then colours on the item tiles.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(faces[i], navFaces()[i]) << i;
  EXPECT_EQ(faces[5], (Face{"웜화이트", "color", "#ffe0ad", "", "#ffe0ad", 1}));
  // The tap faces, each BPM once except 120 which tab 2 showed already, then the faces of the
  // music leading (30 to 240 BPM) close the list.
  const std::size_t music = 211, end = faces.size() - music;
  for (std::size_t i = end - 239; i < end; ++i) {
    EXPECT_EQ(faces[i].Icon, "tap");
    EXPECT_EQ(faces[i].Number, 0);
  }
  for (std::size_t i = end; i < faces.size(); ++i) EXPECT_EQ(faces[i].Icon, "music");
  EXPECT_EQ(faces[end - 1], tapFace(240, 0));
  EXPECT_EQ(faces[end - 239], tapFace(1, 0));
  EXPECT_EQ(faces[end], tapFace(30, 0, true));
  EXPECT_EQ(faces.back(), tapFace(240, 0, true));
  EXPECT_EQ(std::count(faces.begin(), faces.end(), tapFace(120, 0)), 1);
  // The level tab showed level 0 (the catalog's master); 1 to 100 follow the tabs in order.
  auto zero = std::find(faces.begin(), faces.end(), currentLevelFace(0, false));
  auto at = std::find(faces.begin(), faces.end(), currentLevelFace(1, false));
  ASSERT_LT(zero, at);
  for (int level = 1; level <= 100; ++level, ++at) EXPECT_EQ(*at, currentLevelFace(level, false));
}

// Every face a panel can show is in the catalog (tap faces with their count set to 0: their
// pictures are derived from that one).
TEST(Catalog, CoversEveryPanelFace) {
  auto app = newApp("");
  auto live = app->lock();
  ShowBuilder(*live).groups(3).scenes(20).presets(10).cues(3);
  live->Engine.Groups.push_back("빈 그룹");  // a group without fixture
  live->Engine.Looks.push_back(live->Engine.Looks[0]);
  for (auto& s : live->Engine.Scenes) s.Looks.push_back(s.Looks[0]);
  for (auto& p : live->Engine.Presets) {
    p.Looks.push_back(p.Looks[0]);
    p.Timing.push_back({});
  }
  live->Engine.Keys[4] = "toggle";
  live->Engine.Cues[1].Fade = 0;
  const auto faces = catalog(*live);
  const std::set<Face> known(faces.begin(), faces.end());
  const int groups = 4;

  int checked = 0;
  auto check = [&](const char* what) {
    Panel p = panel(*live);
    for (int t = 0; t < kPanelTiles; ++t) {
      Face f = p.Tiles[static_cast<std::size_t>(t)];
      if (f.Icon == "tap") f.Number = 0;
      EXPECT_TRUE(known.contains(f))
          << what << " tab " << p.Tab << " page " << p.Page << " target " << p.Target << " tile "
          << t << ": " << f.Name << " / " << f.Action << " / " << f.Number;
      ++checked;
    }
    for (const Face& f : p.Strip) EXPECT_TRUE(known.contains(f));
  };
  for (int target = 0; target <= groups; ++target) {
    for (int dark = 0; dark < 3; ++dark) {
      live->Engine.Target = target;
      live->Engine.Black = dark == 1;
      live->Engine.Held.fill(false);
      if (dark == 2 && target >= 1) live->Engine.Held[static_cast<std::size_t>(target - 1)] = true;
      for (int beats : {1, 2, 4, 8}) {
        live->Engine.Tempo.Beats = beats;
        live->Engine.Tempo.BPM = 60 + beats * 10;
        live->Engine.Tempo.Taps = beats % 5;
        live->Engine.Master = beats * 12;
        for (int tab = 0; tab < kTabs; ++tab) {
          live->Dock.Tab = tab;
          for (int pg = 0; pg < pages(*live, tab); ++pg) {
            live->Dock.Page[static_cast<std::size_t>(tab)] = pg;
            for (int cue = 0; cue <= 3; ++cue) {
              if (tab != kCueTab && cue > 0) break;
              live->Engine.Cursor = cue;
              live->Engine.LastCue = cue;
              check("walk");
            }
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace vedad
