#pragma once
// What the engine does when something outside it changes: a new show or patch, a look edited
// on the dashboard, an output opened or closed, a save.
#include "engine/engine.hpp"

namespace vedad {

// Fresh playheads, all showing the show's active scene, with their phase starting at now.
void resetPlayheads(Engine& engine, Instant now);

// A new patch (fixtures or groups): every tempo stops and the group tempos are forgotten, a
// group held dark turns into the full blackout, and the rig becomes the target.
void newPatch(Engine& engine);

// Group g's (from 1) look changed beyond its level: its tempo and playhead start over at now
// and the rig no longer shows the scene.
void restartGroup(Engine& engine, int g, Instant now);

// No preset is active any more.
void forgetPreset(Engine& engine);
// The first cue is on standby and none has run.
void rewindCues(Engine& engine);

// Every group waits for the start-up preset (a DMX adapter was opened).
void awaitStartup(Engine& engine);
// No group waits for the start-up preset any more.
void endStartup(Engine& engine);

// The show file holds every change.
void markSaved(Engine& engine);

}  // namespace vedad
