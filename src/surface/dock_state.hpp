#pragma once
// The dock's own state: which tab and page it shows, its key pictures and the input devices;
// and the dock navigation that follows a change of target. The engine knows nothing of tabs.
#include <array>
#include <cstdint>
#include <optional>

#include "base/error.hpp"
#include "engine/engine.hpp"
#include "surface/face.hpp"
#include "surface/input.hpp"

namespace vedad {

inline constexpr int kTabs = 8;
inline constexpr int kHomeTab = 3;
inline constexpr int kGroupTab = 4;
inline constexpr int kPresetTab = 5;
inline constexpr int kLevelTab = 6;
inline constexpr int kCueTab = 7;

struct DockState {
  int Tab = kHomeTab;             // the dock's current tab
  std::array<int, kTabs> Page{};  // current page of each tab
  uint64_t ArtID = 1;             // key-art generation
  std::optional<Artwork> Art;     // prepared key pictures; none until the first upload
  bool Awake = false;             // the dock was woken and shows our pictures
  vedad::Input Input;
};

// Makes a (0 the rig, else a group from 1) the engine's target and shows the dock's group
// menu, on the page of that group; the scene, effect and tempo tabs start from their first
// page. Nothing changes on refusal.
Status pickTarget(Engine& engine, DockState& dock, int a);

}  // namespace vedad
