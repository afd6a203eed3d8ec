#pragma once
// Preset recall and the release from blackout with its start-up preset. Run with the
// application lock held.
#include "app/app.hpp"

namespace vedad {

// Puts the whole rig into preset a (from 1): looks, effect timing and scene-auto tempos.
Status recallPreset(Live& live, int a, Instant now);

// Applies group i's (from 0) entry of preset p: its look, and either a scene-auto tempo or
// a beat lock of the look's effect.
void applyPresetGroup(Live& live, const Preset& p, int i, Instant now);

// Ends the blackout of target g (0 the rig). Groups still waiting for the start-up preset
// take the first preset's entry first; a whole rig still waiting recalls the first preset.
Status restore(Live& live, int g, Instant now);

}  // namespace vedad
