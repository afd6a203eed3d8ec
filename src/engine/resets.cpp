/*
 * Puts parts of the engine's live state back to a known start after a change from outside.
 */
#include "engine/resets.hpp"

#include <algorithm>

#include "engine/commands.hpp"
#include "engine/darkness.hpp"
#include "engine/stopping.hpp"

namespace vedad {

void resetPlayheads(Engine& engine, Instant now) {
  for (Playhead& p : engine.Tracks) {
    p = Playhead{};
    p.Active = static_cast<int>(engine.Active);
    p.Start = now;
  }
}

void newPatch(Engine& engine) {
  stopTempos(engine);
  // Holds are stored by group index, which a new patch may give to another group, so a single hold
  // darkens the whole rig.
  if (std::any_of(engine.Held.begin(), engine.Held.end(), [](bool h) { return h; })) {
    blackout(engine);
  }
  (void)chooseTarget(engine, 0);
  // A BPM of 0 marks a tempo as unused; useTempo then starts it from the default.
  engine.GroupTempos.fill(Tempo{});
}

void restartGroup(Engine& engine, int g, Instant now) {
  // This stops the rig's tempo too, which would otherwise step over the edited look.
  stopFor(engine, g);
  const auto t = static_cast<std::size_t>(g);
  engine.Tracks[t] = Playhead{};
  engine.Tracks[t].Start = now;
  engine.Tracks[0].Active = 0;
}

void forgetPreset(Engine& engine) {
  engine.ActivePreset = 0;
}

void rewindCues(Engine& engine) {
  engine.Cursor = 0;
  engine.LastCue = 0;
}

void awaitStartup(Engine& engine) {
  std::fill_n(engine.Startup.begin(), groupCount(engine), true);
}

void endStartup(Engine& engine) {
  engine.Startup.fill(false);
}

void markSaved(Engine& engine) {
  engine.Dirty = false;
}

}  // namespace vedad
