#pragma once
// Which groups are dark, the blackout of the rig, and how a target lights again.
#include "engine/engine.hpp"

namespace vedad {

// Group g (from 0) is dark: the full blackout or its own hold.
bool blocked(const Engine& engine, int g);
// Target t is dark, or for the rig (t = 0) any part of it is.
bool blockedTarget(const Engine& engine, int t);
// Lights target t. For a group during a full blackout the other groups stay dark (the
// blackout becomes a hold on each of them); the rig clears every blackout and start-up wait.
void release(Engine& engine, int t);

// The full blackout: the whole rig dark, which replaces every group's hold.
void blackout(Engine& engine);
// The blackout of the rig when something goes wrong or the output changes: every tempo stops
// and the full blackout falls.
void blackoutRig(Engine& engine);

}  // namespace vedad
