#pragma once
// The command words every performance input sends (dock keys, pad buttons, the dashboard's
// triggers, the `key` command), run against the current target. All return the operator's
// message on refusal, with nothing changed.
#include <string_view>

#include "base/error.hpp"
#include "engine/engine.hpp"

namespace vedad {

// Reads and runs one command word at now.
Status command(Engine& engine, std::string_view s, Instant now);

// "cue-next", "cue-prev", "cue-first", "cue-go", "cue-load:N".
Status cueCommand(Engine& engine, std::string_view s, Instant now);

// "level:N" sets, "nudge:N" shifts the level of group t, or the master for t = 0.
Status changeLevel(Engine& engine, int t, std::string_view s);

// "on" (unmute), a colour "#rrggbb" or "fx:" with an effect word, for target t.
Status applyLook(Engine& engine, int t, std::string_view s, Instant now);

// Holds the current target group dark; the last lit group turns it into the full blackout.
Status blackoutGroup(Engine& engine);

// Makes a (0 the rig, else a group from 1) the target; a group's tempo comes to life.
Status chooseTarget(Engine& engine, int a);

// Number of the standby cue (from 1), or 0 at the end of the list.
int nextCue(const Engine& engine);

// The cue at index (from 0, index == the cue count is the end of the list) stands by.
void standbyCue(Engine& engine, int index);

}  // namespace vedad
