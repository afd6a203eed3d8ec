#pragma once
// The dock's current page computed from the live state: the faces of the 15 tiles and the
// strip, which tiles are lit, and the values the dashboard shows beside its simulated keypad.
//
// Everything here runs with the application lock held, on the parts of the live state it reads
// (PanelView); the display loop, key presses, state snapshots and the face catalog all build
// the same panel.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "dmx/serial.hpp"
#include "engine/engine.hpp"
#include "surface/dock_state.hpp"
#include "surface/face.hpp"

namespace vedad {

inline constexpr int kPanelTiles = 15;    // three rows of five
inline constexpr int kBlackoutTile = 10;  // bottom left: always the blackout key

// The nine positions that carry list items, in order.
inline constexpr std::array<int, 9> itemTiles = {5, 6, 7, 8, 9, 11, 12, 13, 14};

// What the panel reads of the live state: the engine (a group's tempo may come to life), the
// dock's navigation, and the output's status key and remembered choice.
struct PanelView {
  vedad::Engine& Engine;
  const DockState& Dock;
  Face OutputKey;
  OutputChoice LastOutput;
};

struct Panel {
  int Tab = 0;
  int Page = 0;
  int Pages = 1;
  int Target = 0;
  int Active = 0;
  int ActivePreset = 0;
  bool StartupPreset = false;
  int LastCue = 0;
  int NextCue = 0;
  int64_t Level = 0;
  OutputChoice LastOutput;
  std::vector<bool> Dark;
  std::vector<vedad::Timing> Timing;
  std::string TargetName;
  bool LiveLoop = false;
  std::string LiveFX;
  std::array<Face, kPanelTiles> Tiles;
  std::array<Face, 3> Strip;
  std::array<bool, kPanelTiles> Lit{};
  vedad::Tempo Tempo;
  std::string Source;  // who leads the tempo: "tap", "music" or "manual"
  uint64_t Art = 0;
  bool Ready = false;
};

// Fixed faces.
const std::array<Face, 5>& navFaces();
const std::array<Face, 5>& cueNavFaces();
const std::array<Face, 5>& effectFaces();
const std::array<Face, 4>& tempoFaces();
// The blackout key: the restore face when dark, else the blackout face; a non-zero number (a
// group's address) makes it act on the group ("group-black", "group-restore").
Face blackoutKey(bool dark, int64_t number);
Face refreshFace();
// music: the music leads the tempo, which the key shows instead of the taps.
Face tapFace(int bpm, int taps, bool music = false);
// "현재 밝기" when the level tab has one page, else "다음 그룹" that moves on.
Face currentLevelFace(int64_t level, bool morePages);
Face lastCueFace(int number);
Face standbyCueFace(int number);
Face endOfListFace();

// The page count of a tab; any tab outside 0-7 has one page.
int pages(const PanelView& live, int tab);
// The current page of the current tab, clamped to its page count; the stored page stays.
int panelPage(const PanelView& live);
// 0 the all-lights face; g >= 1 the face of group g (dark variant while it is dark).
Face groupFace(const PanelView& live, int g);
// The face of scene slot slot (0-based): the mapped word of the first 15 slots, scenes after.
Face sceneFace(const PanelView& live, int slot);
Face cueFace(const PanelView& live, int i, bool current);
Face cueFade(int64_t ms);

// May give the target's group tempo its default value; otherwise only reads.
Panel panel(const PanelView& live);

// The blackout key's dark state for the current target on the given tab.
bool blackoutDark(const PanelView& live, int tab);

boost::json::value toJSON(const Face& face);
boost::json::value toJSON(const Panel& panel);

}  // namespace vedad
