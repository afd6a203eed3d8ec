#pragma once
// Soft takeover: a fader or knob bound to a level moves it only once it has reached it, so a
// level changed elsewhere does not jump when the control is touched.
#include <optional>

namespace vedad {

struct Pickup {
  bool Caught = false;
  std::optional<int> Last;  // the control's previous value, in the level's units
  std::optional<int> Set;   // the level this control set last
};

// The control moved to value while the level is current: the level to set, or none while
// the control waits. A move that reaches or passes the level (a single jump across it too)
// takes over; a caught control lets go once the level was changed elsewhere.
std::optional<int> pickup(Pickup& p, int current, int value);

}  // namespace vedad
