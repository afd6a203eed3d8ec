/*
 * Checks the dock panel that panel() works out from the live state: tile faces, lit flags, page
 * counts, the strip and the summary fields. Most tests build the example show with newApp, hold
 * its lock, set Engine or Dock fields directly and compare the result. A Panel is a snapshot, so
 * panel() has to be called again after a change. Faces are compared whole, in the order name,
 * icon, first colour, second colour, action, number. Tab numbers select the layout: 0 colours, 1
 * scenes, 2 tracer, 3 home, 4 one target, 5 presets, 6 levels, 7 cues.
 */
#include "surface/panel.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "engine/commands.hpp"
#include "surface/surface_fixture.hpp"

namespace vedad {
namespace {

using test::ShowBuilder;

TEST(Panel, ExampleShowStartsOnHome) {
  auto app = newApp("");
  auto live = app->lock();
  Panel p = panel(*live);
  EXPECT_EQ(p.Tab, 3);
  EXPECT_EQ(p.Pages, 1);
  EXPECT_EQ(p.Tiles[0], (Face{"전체 조명", "all", "#bafa57", "", "target", 0}));
  EXPECT_TRUE(p.Lit[0]);
  EXPECT_EQ(p.Tiles[1], (Face{"왼쪽 조명", "group", "#46d8ff", "", "target", 1}));
  // The last field of a group face is not the group's position: the second group carries 9, the
  // number its target name shows as A009.
  EXPECT_EQ(p.Tiles[2], (Face{"오른쪽 조명", "group", "#46d8ff", "", "target", 9}));
  for (int t = 3; t <= 8; ++t) EXPECT_EQ(p.Tiles[t], blankFace(t)) << t;
  // A blank face is numbered tile + 1, so tile 4 carries 5 and blanks on different tiles are not
  // equal.
  EXPECT_EQ(p.Tiles[4], (Face{"", "blank", "#10121a", "", "", 5}));
  EXPECT_EQ(p.Tiles[9], (Face{"화면 갱신", "refresh", "#8292ab", "", "refresh", 0}));
  EXPECT_EQ(p.Tiles[10], (Face{"블랙아웃", "blackout", "#ff253c", "", "black", 0}));
  EXPECT_FALSE(p.Lit[10]);
  // Only the icon is compared, because the output key's text and action depend on the port.
  EXPECT_EQ(p.Tiles[11].Icon, "dmx");
  EXPECT_EQ(p.Tiles[12], (Face{"프리셋", "preset", "#ae85ff", "#57dfef", "presets", 0}));
  EXPECT_EQ(p.Tiles[13], (Face{"큐 리스트", "cues", "#54e3d5", "#6586ff", "cues", 0}));
  EXPECT_EQ(p.Tiles[14], (Face{"밝기", "sun", "#ffcd56", "", "levels", 0}));
  EXPECT_EQ(p.Strip[0], (Face{"KR", "brand", "#bafa57", "", "", 1}));
  EXPECT_EQ(p.Strip[1], (Face{"KR570", "brand", "#ffffff", "", "", 2}));
  EXPECT_EQ(p.Strip[2], (Face{"Vedad", "brand", "#bafa57", "", "", 3}));
  EXPECT_EQ(p.TargetName, "전체 조명");
  EXPECT_EQ(p.Level, 80);
  EXPECT_EQ(p.Active, 1);
  EXPECT_EQ(p.Art, 1u);
  EXPECT_FALSE(p.Ready);
  EXPECT_EQ(p.Tempo.BPM, 120);
  EXPECT_EQ(p.Dark, (std::vector<bool>{false, false}));
}

TEST(Panel, HomeTabPagesThroughGroups) {
  auto app = newApp("");
  auto live = app->lock();
  ShowBuilder(*live).groups(10);
  // Tiles 1 to 8 hold eight groups a page, so ten groups need two pages and page 1 starts at group
  // 1 * 8 + 1 = 9. With more than one page, tile 9 becomes the forward key in place of refresh.
  live->Dock.Page[3] = 1;
  Panel p = panel(*live);
  EXPECT_EQ(p.Pages, 2);
  EXPECT_EQ(p.Tiles[1].Name, "G9");
  EXPECT_EQ(p.Tiles[2].Name, "G10");
  EXPECT_EQ(p.Tiles[3], blankFace(3));
  EXPECT_EQ(p.Tiles[9], navFaces()[4]);
  live->Engine.Target = 10;
  p = panel(*live);
  EXPECT_FALSE(p.Lit[0]);
  EXPECT_TRUE(p.Lit[2]);
}

// One page of the scene tab. Nine scenes fit on a page, so 20 scenes give three pages, and page 2
// starts at slot 2 * 9 + 1 = 19 with two scenes and seven blanks.
struct ScenePage {
  int scenes;
  int page;
  int pages;
  // Expected Number (slot + 1) on each of the nine item tiles; 0 means blank.
  std::array<int, 9> slots;
};

TEST(Panel, SceneTabPages) {
  const ScenePage cases[] = {
      {15, 0, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {15, 1, 2, {10, 11, 12, 13, 14, 15, 0, 0, 0}},
      {20, 2, 3, {19, 20, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto app = newApp("");
    auto live = app->lock();
    ShowBuilder(*live).scenes(c.scenes);
    live->Dock.Tab = 1;
    live->Dock.Page[1] = c.page;
    Panel p = panel(*live);
    EXPECT_EQ(p.Pages, c.pages) << c.scenes;
    EXPECT_TRUE(p.Lit[2]);
    for (std::size_t i = 0; i < 9; ++i) {
      // The item tiles are 5 to 9 and 11 to 14; tile 10 is left out because it holds the blackout
      // key.
      const Face& f = p.Tiles[static_cast<std::size_t>(itemTiles[i])];
      if (c.slots[i] == 0) {
        EXPECT_EQ(f, blankFace(itemTiles[i])) << c.scenes << " tile " << itemTiles[i];
        continue;
      }
      const Scene& s = live->Engine.Scenes[static_cast<std::size_t>(c.slots[i] - 1)];
      // A scene face takes its two colours from the first and last look, and its action is the
      // slot number as text.
      EXPECT_EQ(f, (Face{s.Name, s.Icon, s.Looks.front().Color, s.Looks.back().Color,
                         std::to_string(c.slots[i]), c.slots[i]}))
          << c.scenes << " tile " << itemTiles[i];
    }
  }
}

TEST(Panel, SceneSlotWithKeyWordIsCommandFace) {
  auto app = newApp("");
  auto live = app->lock();
  // Keys is indexed from 0, so entry 2 is slot 3, the third item tile, which is tile 7. A command
  // word there replaces the scene face, and the tile is then lit by the state of that command
  // instead of the active scene.
  live->Engine.Keys[2] = "black";
  live->Dock.Tab = 1;
  Panel p = panel(*live);
  EXPECT_EQ(p.Tiles[7], (Face{"", "command", "", "", "black", 3}));
  EXPECT_FALSE(p.Lit[7]);
  // The active scene 1 on tile 5 is lit until the blackout takes over.
  EXPECT_TRUE(p.Lit[5]);
  live->Engine.Black = true;
  p = panel(*live);
  EXPECT_TRUE(p.Lit[7]);
  EXPECT_FALSE(p.Lit[5]);
  EXPECT_EQ(p.Tiles[0], (Face{"돌아가기", "back", "#58ceff", "", "home", 0}));
}

TEST(Panel, ColourTab) {
  auto app = newApp("");
  auto live = app->lock();
  live->Dock.Tab = 0;
  live->Dock.Page[0] = 2;
  Panel p = panel(*live);
  // Page 2 starts at colour 2 * 9 + 1 = 19, so the 20 colours leave two tiles filled and seven
  // blank.
  EXPECT_EQ(p.Tiles[5], (Face{"핑크", "color", "#ff49ac", "", "#ff49ac", 19}));
  EXPECT_EQ(p.Tiles[6], (Face{"로즈", "color", "#ff1755", "", "#ff1755", 20}));
  for (int t : {7, 8, 9, 11, 12, 13, 14}) EXPECT_EQ(p.Tiles[t], blankFace(t)) << t;
  EXPECT_TRUE(p.Lit[1]);

  // Lit only when every look in scope is exactly that plain colour.
  live->Dock.Page[0] = 0;
  for (auto& l : live->Engine.Looks) l = Look{"#ffffff", 100, 0, "none", 30, false};
  EXPECT_TRUE(panel(*live).Lit[6]);
  // With the whole rig as target, one look with extra white is enough to unlight the tile.
  // Choosing group 1 narrows the scope to look 0, which still matches, until Held[0] darkens that
  // group.
  live->Engine.Looks[1].White = 10;
  EXPECT_FALSE(panel(*live).Lit[6]);
  live->Engine.Target = 1;
  EXPECT_TRUE(panel(*live).Lit[6]);
  live->Engine.Held[0] = true;
  EXPECT_FALSE(panel(*live).Lit[6]);
}

TEST(Panel, GroupBlackoutKeyAndTargetName) {
  auto app = newApp("");
  auto live = app->lock();
  live->Engine.Target = 2;
  // Held is indexed by group - 1, so this darkens group 2, the current target.
  live->Engine.Held[1] = true;
  live->Dock.Tab = 1;
  Panel p = panel(*live);
  EXPECT_EQ(p.TargetName, "A009 · 오른쪽 조명");
  EXPECT_EQ(p.Tiles[10], (Face{"암전 해제", "unblack", "#52ed96", "", "group-restore", 9}));
  EXPECT_TRUE(p.Lit[10]);
  EXPECT_EQ(p.Tiles[0].Number, 9);
  EXPECT_EQ(p.Dark, (std::vector<bool>{false, true}));

  live->Dock.Tab = 3;
  p = panel(*live);
  // On the home tab tile 10 acts on the whole rig, so it still offers a blackout while group 2 is
  // dark; the held group shows only as a dark-group tile. On the scene tab above, the same tile
  // restored the target group.
  EXPECT_EQ(p.Tiles[10], (Face{"블랙아웃", "blackout", "#ff253c", "", "black", 0}));
  EXPECT_FALSE(p.Lit[10]);
  EXPECT_EQ(p.Tiles[2], (Face{"오른쪽 조명", "dark-group", "#ff576a", "", "target", 9}));

  live->Engine.Black = true;
  p = panel(*live);
  EXPECT_EQ(p.Tiles[10], (Face{"암전 해제", "unblack", "#52ed96", "", "restore", 0}));

  live->Dock.Tab = 4;
  live->Engine.Black = false;
  live->Engine.Held[1] = false;
  p = panel(*live);
  EXPECT_EQ(p.Tiles[10], (Face{"블랙아웃", "blackout", "#ff253c", "", "group-black", 9}));
  EXPECT_EQ(p.Tiles[4], (Face{"오른쪽 조명", "group", "#46d8ff", "", "", 9}));
  // On tab 4 no tile is lit, not even the one that shows the target.
  for (int t = 0; t < kPanelTiles; ++t) EXPECT_FALSE(p.Lit[t]) << t;
}

TEST(Panel, GroupWithoutFixture) {
  auto app = newApp("");
  auto live = app->lock();
  live->Engine.Groups.push_back("빈 그룹");
  // Looks runs parallel to Groups, so a new group needs a look of its own before panel() reads it.
  live->Engine.Looks.push_back(live->Engine.Looks[0]);
  live->Engine.Target = 3;
  Panel p = panel(*live);
  // A group without a fixture has no number to show, so it gets its negated position, here -3, and
  // its target name has no "A..." prefix.
  EXPECT_EQ(groupFace(*live, 3).Number, -3);
  EXPECT_EQ(p.TargetName, "빈 그룹");
}

TEST(Panel, TracerTab) {
  auto app = newApp("");
  auto live = app->lock();
  live->Dock.Tab = 2;
  // Tiles 12 to 14 change with the page: page 0 has slower, faster and tap, while later pages
  // offer fixed tempos. The one equal to the current tempo is lit, here 90 on tile 13.
  live->Dock.Page[2] = 1;
  live->Engine.Tempo.BPM = 90;
  Panel p = panel(*live);
  EXPECT_EQ(p.Tiles[12], (Face{"BPM", "speed", "#35d5fc", "", "bpm:60", 60}));
  EXPECT_EQ(p.Tiles[13], (Face{"BPM", "speed", "#35d5fc", "", "bpm:90", 90}));
  EXPECT_FALSE(p.Lit[12]);
  EXPECT_TRUE(p.Lit[13]);
  EXPECT_TRUE(p.Lit[3]);
  EXPECT_EQ(p.Tiles[11], (Face{"전환 간격", "beats", "#76baff", "", "division", 1}));
  EXPECT_EQ(p.Tiles[5], (Face{"고정", "sun", "#ffdb85", "", "fx:none", 0}));
  EXPECT_EQ(p.Tiles[9], (Face{"컬러 루프", "rainbow", "#d267ff", "#43d8c6", "fx:rainbow", 0}));

  live->Dock.Page[2] = 0;
  live->Engine.Tempo.BPM = 128;
  live->Engine.Tempo.Taps = 3;
  p = panel(*live);
  // The tap key shows the tempo in its name and the number of taps so far in its number.
  EXPECT_EQ(p.Tiles[14], (Face{"128 BPM", "tap", "#ffad32", "", "tap", 3}));
  EXPECT_EQ(p.Tiles[12], (Face{"BPM \u22121", "down", "#bda5ff", "", "slower", 0}));
  EXPECT_EQ(p.Tiles[13], (Face{"BPM +1", "up", "#bda5ff", "", "faster", 0}));
  EXPECT_FALSE(p.Lit[12] || p.Lit[13]);

  // A live effect: its speed stands in for the tempo and its effect key is lit.
  live->Engine.Tracks[0].Active = 0;
  // Tempo.BPM is still 128 here. With no active scene and every look running "wave" at 140, the
  // panel shows 140 instead, which lights tile 13 on page 2.
  for (auto& l : live->Engine.Looks) l = Look{"#ff0000", 100, 0, "wave", 140, false};
  live->Dock.Page[2] = 2;
  p = panel(*live);
  EXPECT_EQ(p.LiveFX, "wave");
  EXPECT_TRUE(p.Lit[7]);
  EXPECT_TRUE(p.Lit[13]);
  EXPECT_EQ(p.Tiles[14].Name, "140 BPM");
}

TEST(Panel, GroupTempoComesToLife) {
  auto app = newApp("");
  auto live = app->lock();
  ASSERT_TRUE(chooseTarget(live->Engine, 2));
  Panel p = panel(*live);
  EXPECT_EQ(p.Tempo.BPM, 120);
  // Group 2 has picked up the rig's 120 by the time its panel is read, while the unchosen group 1
  // stays at 0.
  EXPECT_EQ(live->Engine.GroupTempos[1].BPM, 120);
  EXPECT_EQ(live->Engine.GroupTempos[0].BPM, 0);
}

TEST(Panel, PresetTab) {
  auto app = newApp("");
  auto live = app->lock();
  live->Dock.Tab = 5;
  Panel p = panel(*live);
  // With no presets, the middle item tile shows a hint whose empty action gives the key nothing to
  // run.
  EXPECT_EQ(p.Tiles[7], (Face{"앱에서 추가", "up", "#ae85ff", "", "", 0}));
  EXPECT_TRUE(p.Lit[2]);
  EXPECT_EQ(p.Tiles[4], blankFace(4));

  ShowBuilder(*live).presets(10);
  live->Engine.ActivePreset = 2;
  p = panel(*live);
  EXPECT_EQ(p.Pages, 2);
  EXPECT_EQ(p.Tiles[4], navFaces()[4]);
  EXPECT_EQ(p.Tiles[6], (Face{"P2", "preset", "#000001", "#000002", "preset:2", 2}));
  EXPECT_TRUE(p.Lit[6]);
  live->Engine.Black = true;
  EXPECT_FALSE(panel(*live).Lit[6]);

  // A stored page beyond the last one shows the last page and stays stored.
  live->Dock.Page[5] = 7;
  p = panel(*live);
  // Ten presets fill two pages, so stored page 7 is shown as page 1, which starts at preset 1 * 9
  // + 1 = 10. panel() clamps only what it returns and does not write the page back.
  EXPECT_EQ(p.Page, 1);
  EXPECT_EQ(p.Tiles[5].Action, "preset:10");
  EXPECT_EQ(live->Dock.Page[5], 7);
}

TEST(Panel, CueTab) {
  auto app = newApp("");
  auto live = app->lock();
  live->Dock.Tab = 7;
  Panel p = panel(*live);
  EXPECT_EQ(p.Tiles[7], (Face{"앱에서 추가", "cue-name", "#54e3d5", "", "", 0}));
  for (int t : {5, 6, 8, 9, 11, 12, 13, 14}) EXPECT_EQ(p.Tiles[t], blankFace(t)) << t;
  EXPECT_EQ(p.Tiles[2], (Face{"큐 리스트", "cues", "#54e3d5", "#6586ff", "cues", 0}));
  EXPECT_TRUE(p.Lit[2]);

  ShowBuilder(*live).presets(1).cues(4);
  // Cursor counts from 0 and names the cue waiting to run, so 3 means cue 4. That cue sits on the
  // middle tile 7 and is lit, with two neighbours on each side: cues 2 and 3 on tiles 5 and 6, and
  // blanks on 8 and 9 past the end of the list.
  live->Engine.Cursor = 3;
  p = panel(*live);
  EXPECT_EQ(p.Page, 3);
  EXPECT_EQ(p.Tiles[5], (Face{"C2", "cue-name", "#54e3d5", "", "cue-load:2", 2}));
  EXPECT_EQ(p.Tiles[6].Number, 3);
  EXPECT_EQ(p.Tiles[7].Number, 4);
  EXPECT_TRUE(p.Lit[7]);
  EXPECT_EQ(p.Tiles[8], blankFace(8));
  EXPECT_EQ(p.Tiles[9], blankFace(9));
  EXPECT_EQ(p.Tiles[11], (Face{"최근 실행", "cue-number", "#849eff", "", "", 0}));
  EXPECT_EQ(p.Tiles[12], (Face{"대기 큐", "cue-number", "#bafa57", "", "", 4}));
  EXPECT_EQ(p.Tiles[13], (Face{"1.5초", "waves", "#54e3d5", "", "", 0}));
  EXPECT_EQ(p.Tiles[14], (Face{"실행", "go", "#a4f444", "", "cue-go", 0}));

  // After the last cue ran: the cue last run is centred and shown as current.
  live->Engine.Cursor = 4;
  live->Engine.LastCue = 4;
  p = panel(*live);
  EXPECT_EQ(p.Page, 3);
  EXPECT_EQ(p.Tiles[7], (Face{"C4", "cue-current", "#54e3d5", "", "cue-load:4", 4}));
  EXPECT_FALSE(p.Lit[7]);
  EXPECT_EQ(p.Tiles[14], (Face{"목록 끝", "stop", "#8793ae", "", "", 0}));
  EXPECT_EQ(p.Tiles[13], blankFace(13));
  EXPECT_EQ(p.Tiles[12].Number, 0);
  EXPECT_EQ(p.Tiles[11].Number, 4);
  EXPECT_EQ(p.NextCue, 0);
}

TEST(Panel, LevelTab) {
  auto app = newApp("");
  auto live = app->lock();
  live->Dock.Tab = 6;
  live->Engine.Master = 50;
  Panel p = panel(*live);
  EXPECT_EQ(p.Pages, 1);
  // With a single page, tile 4 has no paging to do and shows the current level instead.
  EXPECT_EQ(p.Tiles[4], (Face{"현재 밝기", "percent", "#ffcc5e", "", "", 50}));
  EXPECT_EQ(p.Tiles[7], (Face{"밝기", "percent", "#ffc052", "", "level:50", 50}));
  EXPECT_TRUE(p.Lit[7]);
  EXPECT_TRUE(p.Lit[1]);
  EXPECT_EQ(p.Tiles[2].Number, 1);
  EXPECT_EQ(p.Tiles[3].Number, 9);
  EXPECT_EQ(p.Tiles[11], (Face{"-10%", "down", "#b596ff", "", "nudge:-10", 0}));
  EXPECT_EQ(p.Tiles[12], (Face{"-1%", "down", "#b596ff", "", "nudge:-1", 0}));
  EXPECT_EQ(p.Tiles[13], (Face{"+1%", "up", "#60e1d3", "", "nudge:1", 0}));
  EXPECT_EQ(p.Tiles[14], (Face{"+10%", "up", "#60e1d3", "", "nudge:10", 0}));

  ShowBuilder(*live).groups(3);
  live->Engine.Target = 3;
  // The level tab holds two groups a page, on tiles 2 and 3, so three groups need two pages and
  // the second holds only G3.
  live->Dock.Page[6] = 1;
  p = panel(*live);
  EXPECT_EQ(p.Pages, 2);
  EXPECT_EQ(p.Tiles[4].Name, "다음 그룹");
  EXPECT_EQ(p.Tiles[4].Action, "forward");
  EXPECT_EQ(p.Tiles[2].Name, "G3");
  EXPECT_TRUE(p.Lit[2]);
  EXPECT_EQ(p.Tiles[3], blankFace(3));
  EXPECT_EQ(p.Tiles[0].Number, groupFace(*live, 3).Number);
}

TEST(Panel, CueFadeText) {
  // The fade is shown in seconds, with up to three decimals and no trailing zeros: 1500 ms gives
  // 1.5, 250 gives 0.25 and 2000 gives 2. Zero and negative times share the word for "at once".
  const std::pair<int64_t, const char*> cases[] = {{0, "즉시"},    {-5, "즉시"},    {1500, "1.5초"},
                                                   {2000, "2초"},  {250, "0.25초"}, {1, "0.001초"},
                                                   {10000, "10초"}};
  for (auto [ms, text] : cases) EXPECT_EQ(cueFade(ms).Name, text) << ms;
}

TEST(Panel, JSONKeysInOrder) {
  auto app = newApp("");
  auto live = app->lock();
  std::string text = json::encode(toJSON(panel(*live)));
  const char* keys[] = {"Tab",          "Page",          "Pages",   "Target",     "Active",
                        "ActivePreset", "StartupPreset", "LastCue", "NextCue",    "Level",
                        "LastOutput",   "Dark",          "Timing",  "TargetName", "LiveLoop",
                        "LiveFX",       "Tiles",         "Strip",   "Lit",        "Tempo",
                        "Art",          "Ready"};
  std::size_t at = 0;
  for (const char* k : keys) {
    // Each search starts where the previous key was found, so a key that comes too early in the
    // text is missed and the test fails. The quotes and colon keep "Target" from matching
    // "TargetName".
    auto found = text.find(std::string("\"") + k + "\":", at);
    ASSERT_NE(found, std::string::npos) << k;
    at = found;
  }
  EXPECT_NE(
      text.find(R"("Tempo":{"BPM":120,"Beats":1,"Taps":0,"Running":false,"Source":"manual"})"),
      std::string::npos);
}

}  // namespace
}  // namespace vedad
