/*
 * Builds the picture of a 15-key dock for one moment: what each key shows, which action word it
 * sends and whether it is lit. The function panel first fills the scalar state of a Panel (tab,
 * page, target, tempo, level), blanks the tiles and sets the blackout key, then hands over to one
 * tile builder per tab. Those builders read the page, target, level and tempo back from the Panel,
 * so these must be final before a builder runs. Small face functions produce the individual keys,
 * and list tabs turn page and position into an item number. The toJSON functions at the end turn
 * the finished Panel into plain data.
 */
#include "surface/panel.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "base/json.hpp"
#include "engine/commands.hpp"
#include "engine/darkness.hpp"
#include "engine/presets.hpp"
#include "engine/stopping.hpp"
#include "engine/tempo.hpp"

namespace vedad {
namespace {

Face face(std::string name, std::string icon, std::string a, std::string b, std::string action,
          int64_t number = 0) {
  return Face{std::move(name), std::move(icon),   std::move(a),
              std::move(b),    std::move(action), number};
}

struct NamedColour {
  const char* Name;
  const char* Colour;
};

// The colour text does three jobs: it paints the key, it is the key's action word, and it is
// compared with the colour of a look. The length is tied to the bound of 19 in colourTiles and to
// the fixed 3 pages of tab 0, so a change here must reach both.
constexpr NamedColour kColours[20] = {
    {"웜화이트", "#ffe0ad"}, {"화이트", "#ffffff"}, {"전구색", "#ffbf73"}, {"주광색", "#e1f1ff"},
    {"쿨화이트", "#b2d7ff"}, {"레드", "#ff0000"},   {"옐로우", "#ffff00"}, {"그린", "#00ff00"},
    {"블루", "#0000ff"},     {"퍼플", "#9500ff"},   {"코랄", "#ff786b"},   {"오렌지", "#ff8000"},
    {"라임", "#bafe42"},     {"민트", "#28f5c7"},   {"청록", "#009ba8"},   {"시안", "#00ffff"},
    {"하늘", "#68adff"},     {"라벤더", "#c3a0ff"}, {"핑크", "#ff49ac"},   {"로즈", "#ff1755"},
};

Face allLightsFace() {
  return face("전체 조명", "all", "#bafa57", "", "target", 0);
}
Face presetsFace() {
  return face("프리셋", "preset", "#ae85ff", "#57dfef", "presets");
}
Face cueListFace() {
  return face("큐 리스트", "cues", "#54e3d5", "#6586ff", "cues");
}
Face levelsFace() {
  return face("밝기", "sun", "#ffcd56", "", "levels");
}
Face bpmFace(int v) {
  return face("BPM", "speed", "#35d5fc", "", fmt::format("bpm:{}", v), v);
}
Face levelValueFace(int v) {
  return face("밝기", "percent", "#ffc052", "", fmt::format("level:{}", v), v);
}
// A step of 0 would count as down. The sign is printed for positive steps too, so 10 gives the
// name "+10%" and the action "nudge:10", while -10 gives "-10%" and "nudge:-10".
Face nudgeFace(int d) {
  bool down = d < 1;
  return face(fmt::format("{:+d}%", d), down ? "down" : "up", down ? "#b596ff" : "#60e1d3", "",
              fmt::format("nudge:{}", d));
}
Face stepIntervalFace(int beats) {
  return face("전환 간격", "beats", "#76baff", "", "division", beats);
}

// Group g (from 1) is dark: the whole-rig blackout or its own.
bool groupDark(const PanelView& live, int g) {
  // Groups count from 1 here and from 0 in the engine. Target 0 means all lights and must not
  // reach the engine as index -1.
  return g >= 1 && blocked(live.Engine, g - 1);
}

// Reads a whole decimal integer; anything else is no number.
bool readInt(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  const char* begin = s.data();
  // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over first.
  if (*begin == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, s.data() + s.size(), out);
  // The parse must end exactly at the end of the text: "12a" stops after two characters and is
  // refused, although out already holds 12. A value beyond 64 bits is refused through ec.
  return ec == std::errc() && end == s.data() + s.size() && begin != end;
}

void homeTiles(const PanelView& live, Panel& p) {
  p.Tiles[0] = allLightsFace();
  p.Lit[0] = p.Target == 0;
  for (int t = 1; t <= 8; ++t) {
    // Eight groups a page, numbered from 1: on page 1, tile 1 shows group 9. The last page may end
    // early, and its remaining tiles keep the blank face set by panel.
    int g = 8 * p.Page + t;
    if (g > groupCount(live.Engine)) break;
    p.Tiles[static_cast<std::size_t>(t)] = groupFace(live, g);
    p.Lit[static_cast<std::size_t>(t)] = p.Target == g;
  }
  // One tile serves two purposes: it pages on when the groups need more than one page, otherwise
  // it offers a refresh.
  p.Tiles[9] = p.Pages > 1 ? navFaces()[4] : refreshFace();
  p.Tiles[11] = live.OutputKey;
  p.Tiles[12] = presetsFace();
  p.Tiles[13] = cueListFace();
  p.Tiles[14] = levelsFace();
}

// n counts from 1 and must lie within the preset list, which presetTiles checks before the call.
// The two colours come from the first and the last look, so a preset with a single look shows the
// same colour twice.
Face presetFace(const PanelView& live, int n) {
  const Preset& pr = live.Engine.Presets[static_cast<std::size_t>(n - 1)];
  std::string a = pr.Looks.empty() ? "" : pr.Looks.front().Color;
  std::string b = pr.Looks.empty() ? "" : pr.Looks.back().Color;
  return face(pr.Name, "preset", a, b, fmt::format("preset:{}", n), n);
}

void presetTiles(const PanelView& live, Panel& p) {
  p.Tiles[0] = navFaces()[0];
  p.Tiles[2] = presetsFace();
  p.Lit[2] = true;
  if (p.Pages > 1) p.Tiles[4] = navFaces()[4];
  const int presets = static_cast<int>(live.Engine.Presets.size());
  // The hint for an empty list has an empty action word. It sits on tile 7, an item position,
  // which the loop below leaves alone because it stops at once when there are no presets.
  if (presets == 0) p.Tiles[7] = face("앱에서 추가", "up", "#ae85ff", "", "");
  for (std::size_t i = 0; i < itemTiles.size(); ++i) {
    // Nine items a page: the first item tile of page 1 carries preset 10.
    int n = 9 * p.Page + static_cast<int>(i) + 1;
    if (n > presets) break;
    auto tile = static_cast<std::size_t>(itemTiles[i]);
    p.Tiles[tile] = presetFace(live, n);
    p.Lit[tile] = !live.Engine.Black && live.Engine.ActivePreset == n;
  }
}

// Every look in scope shows exactly this plain colour: no effect, no white.
bool plainColour(const PanelView& live, int target, const std::string& colour) {
  auto plain = [&](const Look& l) { return l.Color == colour && l.FX == "none" && l.White == 0; };
  const auto& looks = live.Engine.Looks;
  if (target >= 1) {
    auto i = static_cast<std::size_t>(target - 1);
    return i < looks.size() && plain(looks[i]);
  }
  return std::all_of(looks.begin(), looks.end(), plain);
}

void colourTiles(const PanelView& live, Panel& p, bool dark) {
  for (std::size_t i = 0; i < itemTiles.size(); ++i) {
    int c = 9 * p.Page + static_cast<int>(i);
    // The last of the three pages holds only indexes 18 and 19, and the loop must stop there
    // before it reads past the table.
    if (c > 19) break;
    auto tile = static_cast<std::size_t>(itemTiles[i]);
    const NamedColour& nc = kColours[c];
    p.Tiles[tile] = face(nc.Name, "color", nc.Colour, "", nc.Colour, c + 1);
    p.Lit[tile] = !dark && plainColour(live, p.Target, nc.Colour);
  }
}

void sceneTiles(const PanelView& live, Panel& p, bool dark) {
  // At least 15 slots are offered even with fewer scenes. The same minimum stands in pages, and
  // the two must agree or the last page would be cut off or empty.
  const int slots = std::max(15, static_cast<int>(live.Engine.Scenes.size()));
  const std::string active = std::to_string(p.Active);
  for (std::size_t i = 0; i < itemTiles.size(); ++i) {
    int c = 9 * p.Page + static_cast<int>(i);
    if (c >= slots) break;
    auto tile = static_cast<std::size_t>(itemTiles[i]);
    Face f = sceneFace(live, c);
    // A scene key is lit when its action word equals the active scene number as text, and no scene
    // counts as active at 0. A key mapped to "black" or "toggle" is lit by the whole-rig blackout
    // instead, independent of the dark flag.
    p.Lit[tile] = (!dark && p.Active > 0 && f.Action == active) ||
                  (live.Engine.Black && (f.Action == "black" || f.Action == "toggle"));
    // The face is moved away here, so the light above has to be worked out first.
    p.Tiles[tile] = std::move(f);
  }
}

void tracerTiles(Panel& p, bool dark) {
  for (std::size_t i = 0; i < 5; ++i) {
    const Face& f = effectFaces()[i];
    p.Tiles[5 + i] = f;
    // Dropping the three characters of "fx:" leaves the effect's name, so each entry of
    // effectFaces must keep that prefix. An empty LiveFX matches none of them.
    p.Lit[5 + i] = !dark && f.Action.substr(3) == p.LiveFX;
  }
  // Tempo choices by page. The entries for page 0 are only fillers, because that page shows the
  // two single-step keys instead.
  static constexpr int kLow[3] = {0, 60, 120};
  static constexpr int kHigh[3] = {0, 90, 140};
  // panelPage limits the page only from above, so the clamp also keeps a negative page from
  // indexing the two tables.
  int page = std::clamp(p.Page, 0, 2);
  p.Tiles[11] = stepIntervalFace(p.Tempo.Beats);
  if (page == 0) {
    p.Tiles[12] = tempoFaces()[1];
    p.Tiles[13] = tempoFaces()[2];
  } else {
    p.Tiles[12] = bpmFace(kLow[page]);
    p.Tiles[13] = bpmFace(kHigh[page]);
    p.Lit[12] = p.Tempo.BPM == kLow[page];
    p.Lit[13] = p.Tempo.BPM == kHigh[page];
  }
  p.Tiles[14] = tapFace(p.Tempo.BPM, p.Tempo.Taps, p.Source == "music");
}

void levelPanel(const PanelView& live, Panel& p) {
  Face back = navFaces()[0];
  // The back key carries the target's number: a fixture address, a negative group number when the
  // group has no fixture, or 0 for all lights.
  back.Number = groupFace(live, p.Target).Number;
  p.Tiles[0] = back;
  p.Tiles[1] = allLightsFace();
  p.Lit[1] = p.Target == 0;
  for (int k = 0; k < 2; ++k) {
    // Two groups a page: page 1 shows groups 3 and 4. This matches the division by two for tab 6
    // in pages.
    int g = 2 * p.Page + 1 + k;
    if (g > groupCount(live.Engine)) break;
    p.Tiles[static_cast<std::size_t>(2 + k)] = groupFace(live, g);
    p.Lit[static_cast<std::size_t>(2 + k)] = p.Target == g;
  }
  p.Tiles[4] = currentLevelFace(p.Level, p.Pages > 1);
  static constexpr int kLevels[5] = {10, 25, 50, 75, 100};
  for (std::size_t i = 0; i < 5; ++i) {
    p.Tiles[5 + i] = levelValueFace(kLevels[i]);
    p.Lit[5 + i] = p.Level == kLevels[i];
  }
  static constexpr int kNudges[4] = {-10, -1, 1, 10};
  for (std::size_t i = 0; i < 4; ++i) p.Tiles[11 + i] = nudgeFace(kNudges[i]);
}

// Shows a window of five cues centred on tile 7, with the keys for running the list below it. An
// empty list returns early and leaves the lower keys blank, apart from the blackout key.
void cuePanel(const PanelView& live, Panel& p) {
  for (std::size_t i = 0; i < 5; ++i) p.Tiles[i] = cueNavFaces()[i];
  p.Lit[2] = true;
  const int cues = static_cast<int>(live.Engine.Cues.size());
  if (cues == 0) {
    p.Tiles[7] = face("앱에서 추가", "cue-name", "#54e3d5", "", "");
    return;
  }
  for (int i = -2; i <= 2; ++i) {
    // With the page at 3, tiles 5 to 9 show cues 2 to 6. Positions before the first or after the
    // last cue are skipped and stay blank.
    int a = p.Page + i;
    if (a < 0 || a >= cues) continue;
    auto tile = static_cast<std::size_t>(7 + i);
    // LastCue counts from 1 and Cursor from 0. The icon marks the cue that ran last, while the
    // light marks the one under the cursor, so two different tiles can stand out.
    p.Tiles[tile] = cueFace(live, a, live.Engine.LastCue == a + 1);
    p.Lit[tile] = a == live.Engine.Cursor;
  }
  p.Tiles[11] = lastCueFace(p.LastCue);
  p.Tiles[12] = standbyCueFace(p.NextCue);
  // The fade time and the go key exist only while the cursor is on a cue. Past the end, tile 13
  // stays blank and tile 14 shows the end of the list.
  if (live.Engine.Cursor >= 0 && live.Engine.Cursor < cues) {
    p.Tiles[13] = cueFade(live.Engine.Cues[static_cast<std::size_t>(live.Engine.Cursor)].Fade);
    p.Tiles[14] = face("실행", "go", "#a4f444", "", "cue-go");
  } else {
    p.Tiles[14] = endOfListFace();
  }
}

}  // namespace

const std::array<Face, 5>& navFaces() {
  static const std::array<Face, 5> faces = {
      face("돌아가기", "back", "#58ceff", "", "home"),
      face("색상", "palette", "#46d8ff", "", "tab0"),
      face("씬", "grid", "#bafa57", "", "tab1"),
      face("트레이서", "trace", "#ffac46", "", "tab2"),
      face("다음", "next", "#8292ab", "", "forward"),
  };
  return faces;
}

const std::array<Face, 5>& cueNavFaces() {
  // The table is built on the first call and so can safely use navFaces, whatever order other
  // static data is set up in.
  static const std::array<Face, 5> faces = {
      navFaces()[0],
      face("이전 큐", "prev", "#74c8ff", "", "cue-prev"),
      cueListFace(),
      face("다음 큐", "next", "#74c8ff", "", "cue-next"),
      face("처음으로", "refresh", "#af9dff", "", "cue-first"),
  };
  return faces;
}

const std::array<Face, 5>& effectFaces() {
  static const std::array<Face, 5> faces = {
      face("고정", "sun", "#ffdb85", "", "fx:none"),
      face("펄스", "activity", "#df56ed", "#ff5aaa", "fx:pulse"),
      face("웨이브", "waves", "#3893ff", "#25d6fe", "fx:wave"),
      face("교차 점등", "repeat-2", "#ffbc45", "#77bfff", "fx:chase"),
      face("컬러 루프", "rainbow", "#d267ff", "#43d8c6", "fx:rainbow"),
  };
  return faces;
}

const std::array<Face, 4>& tempoFaces() {
  static const std::array<Face, 4> faces = {
      stepIntervalFace(0),
      face("BPM \u22121", "down", "#bda5ff", "", "slower"),
      face("BPM +1", "up", "#bda5ff", "", "faster"),
      face("비트 입력", "tap", "#ffad32", "", "tap"),
  };
  return faces;
}

Face blackoutKey(bool dark, int64_t number) {
  Face f = dark ? face("암전 해제", "unblack", "#52ed96", "", "restore", number)
                : face("블랙아웃", "blackout", "#ff253c", "", "black", number);
  // A negative number also counts as a group, so a group without fixtures still gets its own key:
  // -3 while dark gives "group-restore". Only 0 keeps the plain action for the whole rig.
  if (number != 0) f.Action = "group-" + f.Action;
  return f;
}

Face refreshFace() {
  return face("화면 갱신", "refresh", "#8292ab", "", "refresh");
}

Face tapFace(int bpm, int taps, bool music) {
  if (music) return face(fmt::format("{} BPM", bpm), "music", "#ffad32", "", "tap");
  return face(fmt::format("{} BPM", bpm), "tap", "#ffad32", "", "tap", taps);
}

Face currentLevelFace(int64_t level, bool morePages) {
  return morePages ? face("다음 그룹", "percent", "#ffcc5e", "", "forward", level)
                   : face("현재 밝기", "percent", "#ffcc5e", "", "", level);
}

Face lastCueFace(int number) {
  return face("최근 실행", "cue-number", "#849eff", "", "", number);
}
Face standbyCueFace(int number) {
  return face("대기 큐", "cue-number", "#bafa57", "", "", number);
}
Face endOfListFace() {
  return face("목록 끝", "stop", "#8793ae", "", "");
}

// The divisors are the item counts of the tile builders, rounded up: 17 groups at eight a page
// give (17 + 7) / 8 = 3. The minimum of 1 keeps an empty list on page 0 instead of page -1.
int pages(const PanelView& live, int tab) {
  const int scenes = static_cast<int>(live.Engine.Scenes.size());
  const int groups = groupCount(live.Engine);
  const int presets = static_cast<int>(live.Engine.Presets.size());
  const int cues = static_cast<int>(live.Engine.Cues.size());
  switch (tab) {
    case 0:
    case 2:
      return 3;
    case 1:
      return (std::max(15, scenes) + 8) / 9;
    case 3:
      return std::max(1, (groups + 7) / 8);
    case 5:
      return std::max(1, (presets + 8) / 9);
    case 6:
      return std::max(1, (groups + 1) / 2);
    case 7:
      return std::max(1, cues);
    default:
      return 1;
  }
}

int panelPage(const PanelView& live) {
  const int tab = live.Dock.Tab;
  if (tab == kCueTab) {
    // The cue tab has no stored page of its own: it follows the cue that ran last, or the cursor
    // when none has run. Cue 4 gives page 3.
    if (live.Engine.LastCue > 0) return live.Engine.LastCue - 1;
    return std::min(live.Engine.Cursor, pages(live, kCueTab) - 1);
  }
  if (tab < 0 || tab >= kTabs) return 0;
  // A list may have shrunk since the page was stored. With stored page 2 and only 10 presets left
  // there are two pages, so page 1 is shown.
  return std::min(live.Dock.Page[static_cast<std::size_t>(tab)], pages(live, tab) - 1);
}

Face groupFace(const PanelView& live, int g) {
  if (g <= 0) return allLightsFace();
  const bool dark = groupDark(live, g);
  // The number is the address of the first fixture found in the group. Without a fixture it stays
  // negative, which still tells groups apart and never collides with 0, the number of all lights.
  int64_t number = -g;
  for (const Fixture& f : live.Engine.Fixtures) {
    if (f.Group == g - 1) {
      number = f.Address;
      break;
    }
  }
  std::string name;
  if (g <= groupCount(live.Engine)) name = live.Engine.Groups[static_cast<std::size_t>(g - 1)];
  return face(name, dark ? "dark-group" : "group", dark ? "#ff576a" : "#46d8ff", "", "target",
              number);
}

// A slot and a scene are different things: when slot 2 is mapped to the word "7", the key shows
// scene 7, sends "7" and carries the number 3. Words that are no valid scene number, such as
// "black", get the plain command face but keep their action.
Face sceneFace(const PanelView& live, int slot) {
  const auto& scenes = live.Engine.Scenes;
  std::string word;
  if (slot < kDockSlots) {
    word = live.Engine.Keys[static_cast<std::size_t>(slot)];
  } else if (slot < static_cast<int>(scenes.size())) {
    word = std::to_string(slot + 1);
  }
  int64_t n = 0;
  if (readInt(word, n) && n >= 1 && n <= static_cast<int64_t>(scenes.size())) {
    const Scene& s = scenes[static_cast<std::size_t>(n - 1)];
    std::string a = s.Looks.empty() ? "" : s.Looks.front().Color;
    std::string b = s.Looks.empty() ? "" : s.Looks.back().Color;
    return face(s.Name, s.Icon, a, b, word, slot + 1);
  }
  return face("", "command", "", "", word, slot + 1);
}

Face cueFace(const PanelView& live, int i, bool current) {
  const Cue& c = live.Engine.Cues[static_cast<std::size_t>(i)];
  return face(c.Name, current ? "cue-current" : "cue-name", "#54e3d5", "",
              fmt::format("cue-load:{}", i + 1), i + 1);
}

Face cueFade(int64_t ms) {
  std::string name;
  if (ms <= 0) {
    name = "즉시";
  } else {
    // Whole milliseconds, so the decimal form is exact and short.
    name = std::to_string(ms / 1000);
    if (int64_t frac = ms % 1000; frac != 0) {
      std::string digits = fmt::format("{:03d}", frac);
      // Only trailing zeros go: 1050 ms leaves 50, padded to "050" and cut to "05", which gives
      // 1.05 seconds. The padding keeps it from reading as 1.5, and since the remainder is not
      // zero a digit is always left.
      digits.erase(digits.find_last_not_of('0') + 1);
      name += "." + digits;
    }
    name += "초";
  }
  return face(name, "waves", "#54e3d5", "", "");
}

bool blackoutDark(const PanelView& live, int tab) {
  int w = live.Engine.Target;
  // These tabs address the whole rig, so a single dark group must not turn their blackout key into
  // a restore key. The block in panel that picks the key's number repeats this list of tabs; both
  // must change together, or state and action would disagree.
  if (tab == kHomeTab || tab == kPresetTab || tab == kCueTab) w = 0;
  return live.Engine.Black || (w >= 1 && groupDark(live, w));
}

Panel panel(const PanelView& live) {
  Panel p;
  p.Tab = live.Dock.Tab;
  p.Pages = pages(live, p.Tab);
  p.Page = panelPage(live);

  const Engine& e = live.Engine;
  p.Tempo = tempoOf(e, e.Target);
  p.Source = tempoSource(e);
  p.Strip = stripFaces;
  p.Target = e.Target;
  if (e.Target >= 0 && e.Target < static_cast<int>(kTracks)) {
    p.Active = e.Tracks[static_cast<std::size_t>(e.Target)].Active;
  }
  p.Art = live.Dock.ArtID;
  p.Ready = live.Dock.Art.has_value();
  p.ActivePreset = live.Engine.ActivePreset;
  p.StartupPreset = !e.Presets.empty() &&
                    std::any_of(e.Startup.begin(), e.Startup.end(), [](bool b) { return b; });
  p.LastCue = live.Engine.LastCue;
  p.NextCue = nextCue(live.Engine);
  // For all lights the first look stands in for the whole rig when the speed is read further down.
  // The level does not use it in that case but takes the master value.
  const auto firstLook = static_cast<std::size_t>(e.Target >= 1 ? e.Target - 1 : 0);
  if (e.Target >= 1) {
    p.Level = firstLook < e.Looks.size() ? e.Looks[firstLook].Level : 0;
  } else {
    p.Level = e.Master;
  }
  p.LastOutput = live.LastOutput;

  const int groups = groupCount(live.Engine);
  p.Dark.resize(static_cast<std::size_t>(groups));
  p.Timing.resize(static_cast<std::size_t>(groups));
  for (int i = 0; i < groups; ++i) {
    auto gi = static_cast<std::size_t>(i);
    p.Dark[gi] = e.Black || e.Held[gi];
    // A running engine tempo overrides the tempo of every group. If neither runs, the beats come
    // from the group's track and the BPM is reported as 0.
    const Tempo& t = live.Engine.Tempo.Running ? live.Engine.Tempo : live.Engine.GroupTempos[gi];
    if (t.Running) {
      p.Timing[gi] = {t.Beats, t.BPM};
    } else {
      // Track 0 belongs to the all-lights target, so the track of group index 0 is number 1.
      p.Timing[gi] = {e.Tracks[gi + 1].BeatsPerStep, 0};
    }
  }

  p.LiveFX = liveFX(live.Engine);
  p.LiveLoop = p.LiveFX == "rainbow";
  if (!p.LiveFX.empty() && firstLook < e.Looks.size()) {
    // While an effect is live, its own speed replaces the tempo read earlier. This has to happen
    // before tracerTiles, which shows the BPM and lights the matching tempo key.
    p.Tempo.BPM = static_cast<int>(e.Looks[firstLook].Speed);
  }

  const Face target = groupFace(live, e.Target);
  // Only a real address is put in front, padded to three digits as in "A017". All lights and
  // groups without a fixture show just the name.
  p.TargetName =
      target.Number > 0 ? fmt::format("A{:03d} · {}", target.Number, target.Name) : target.Name;

  // Every tile gets a blank face first, because the builders write only the positions they need.
  for (int t = 0; t < kPanelTiles; ++t) p.Tiles[static_cast<std::size_t>(t)] = blankFace(t);

  {
    int w = e.Target;
    if (p.Tab == kHomeTab || p.Tab == kPresetTab || p.Tab == kCueTab) w = 0;
    const bool dark = blackoutDark(live, p.Tab);
    p.Lit[kBlackoutTile] = dark;
    // Set once for all tabs, before any builder runs; none of the builders writes this tile.
    p.Tiles[kBlackoutTile] = blackoutKey(dark, groupFace(live, w).Number);
  }

  switch (p.Tab) {
    case kLevelTab:
      levelPanel(live, p);
      return p;
    case kCueTab:
      cuePanel(live, p);
      return p;
    case kHomeTab:
      homeTiles(live, p);
      return p;
    case kPresetTab:
      presetTiles(live, p);
      return p;
    case 0:
    case 1:
    case 2:
    case kGroupTab:
      break;
    // An unknown tab keeps blank tiles around the blackout key.
    default:
      return p;
  }

  for (std::size_t i = 0; i < 5; ++i) p.Tiles[i] = navFaces()[i];
  p.Tiles[0].Number = target.Number;
  if (p.Tab == kGroupTab) {
    Face shown = target;
    // Here the target is shown for information in place of the next key, and without an action
    // word it no longer selects anything.
    shown.Action.clear();
    p.Tiles[4] = shown;
    return p;
  }
  // Only tabs 0 to 2 get this far, and their keys stand one place to the right of the back key:
  // tab 2 lights tile 3.
  p.Lit[static_cast<std::size_t>(p.Tab + 1)] = true;
  const bool dark = blockedTarget(live.Engine, e.Target);
  if (p.Tab == 0) colourTiles(live, p, dark);
  if (p.Tab == 1) sceneTiles(live, p, dark);
  if (p.Tab == 2) tracerTiles(p, dark);
  return p;
}

boost::json::value toJSON(const Face& f) {
  return boost::json::object{{"Name", f.Name}, {"Icon", f.Icon},     {"A", f.A},
                             {"B", f.B},       {"Action", f.Action}, {"Number", f.Number}};
}

boost::json::value toJSON(const Panel& p) {
  boost::json::object o;
  o["Tab"] = p.Tab;
  o["Page"] = p.Page;
  o["Pages"] = p.Pages;
  o["Target"] = p.Target;
  o["Active"] = p.Active;
  o["ActivePreset"] = p.ActivePreset;
  o["StartupPreset"] = p.StartupPreset;
  o["LastCue"] = p.LastCue;
  o["NextCue"] = p.NextCue;
  o["Level"] = p.Level;
  o["LastOutput"] = boost::json::object{{"Port", p.LastOutput.Port},
                                        {"Mode", p.LastOutput.Mode},
                                        {"Universe", p.LastOutput.Universe}};
  boost::json::array dark;
  for (bool d : p.Dark) dark.push_back(d);
  o["Dark"] = std::move(dark);
  boost::json::array timing;
  // Timing and Dark are both in group order, so a reader can match entries by index.
  for (const auto& t : p.Timing) {
    timing.push_back(boost::json::object{{"Beats", t.Beats}, {"AutoBPM", t.AutoBPM}});
  }
  o["Timing"] = std::move(timing);
  o["TargetName"] = p.TargetName;
  o["LiveLoop"] = p.LiveLoop;
  o["LiveFX"] = p.LiveFX;
  boost::json::array tiles;
  for (const Face& f : p.Tiles) tiles.push_back(toJSON(f));
  o["Tiles"] = std::move(tiles);
  boost::json::array strip;
  for (const Face& f : p.Strip) strip.push_back(toJSON(f));
  o["Strip"] = std::move(strip);
  boost::json::array lit;
  for (bool l : p.Lit) lit.push_back(l);
  o["Lit"] = std::move(lit);
  // The source is a separate field of the Panel but is written inside the tempo object.
  o["Tempo"] = boost::json::object{{"BPM", p.Tempo.BPM},
                                   {"Beats", p.Tempo.Beats},
                                   {"Taps", p.Tempo.Taps},
                                   {"Running", p.Tempo.Running},
                                   {"Source", p.Source}};
  o["Art"] = p.Art;
  o["Ready"] = p.Ready;
  return o;
}

}  // namespace vedad
