#pragma once
// The engine's actions (master, blackout, scenes, faders) and the beat-driven scene stepping
// of the frame clock.
#include <string_view>

#include "base/error.hpp"
#include "engine/engine.hpp"

namespace vedad {

// Performs one action for target index (0 the rig, else a group from 1): "up", "down",
// "next", "prev", "black", "toggle", "restore", the four fader words or a scene number.
// Changes nothing on error; counts no revision (the callers do).
Status triggerFor(Engine& engine, int index, std::string_view action, Instant now);

// The stepping pass of one tick: the rig, then every group whose tempo runs or holds taps.
void advance(Engine& engine, Instant now);

// One stepping check for target t: now decides whether a beat has passed, stepTime is when
// the new scene starts.
void advanceTarget(Engine& engine, int t, Instant now, Instant stepTime);

}  // namespace vedad
