#pragma once
// Preset recall and the release from blackout with its start-up preset.
#include "base/error.hpp"
#include "engine/engine.hpp"

namespace vedad {

// Puts the whole rig into preset a (from 1): looks, effect timing and scene-auto tempos.
Status recallPreset(Engine& engine, int a, Instant now);

// Applies group i's (from 0) entry of preset p: its look, and either a scene-auto tempo or
// a beat lock of the look's effect.
void applyPresetGroup(Engine& engine, const Preset& p, int i, Instant now);

// Ends the blackout of target g (0 the rig). Groups still waiting for the start-up preset
// take the first preset's entry first; a whole rig still waiting recalls the first preset.
Status restore(Engine& engine, int g, Instant now);

}  // namespace vedad
