#pragma once
// Which groups are dark and how a target lights again. Runs with the application lock held
// (the engine lives in Live).
#include "engine/engine.hpp"

namespace vedad {

// Group g (from 0) is dark: the full blackout or its own hold.
bool blocked(const Engine& engine, int g);
// Target t is dark, or for the rig (t = 0) any part of it is.
bool blockedTarget(const Engine& engine, int t);
// Lights target t. For a group during a full blackout the other groups stay dark (the
// blackout becomes a hold on each of them); the rig clears every blackout and start-up wait.
void release(Engine& engine, int t);

}  // namespace vedad
