/*
 * Keeps darkness as one rig-wide flag plus a hold per group. The queries let the flag cover every
 * group, and lighting a single group turns the flag back into holds first.
 */
#include "engine/darkness.hpp"

#include <algorithm>

#include "engine/stopping.hpp"

namespace vedad {
bool blocked(const Engine& engine, int g) {
  if (engine.Black) return true;
  return g >= 0 && g < kMaxGroups && engine.Held[static_cast<std::size_t>(g)];
}

bool blockedTarget(const Engine& engine, int t) {
  if (engine.Black) return true;
  if (t >= 1) return blocked(engine, t - 1);
  for (int g = 0; g < groupCount(engine); ++g) {
    if (engine.Held[static_cast<std::size_t>(g)]) return true;
  }
  return false;
}

void release(Engine& engine, int t) {
  if (t <= 0) {
    engine.Black = false;
    engine.Held.fill(false);
    engine.Startup.fill(false);
    return;
  }
  // With three groups, release(2) during a full blackout holds indexes 0 to 2, drops the flag,
  // then clears index 1, so groups 1 and 3 stay dark.
  if (engine.Black) {
    for (int g = 0; g < groupCount(engine); ++g) engine.Held[static_cast<std::size_t>(g)] = true;
    engine.Black = false;
  }
  if (t <= kMaxGroups) {
    engine.Held[static_cast<std::size_t>(t - 1)] = false;
    engine.Startup[static_cast<std::size_t>(t - 1)] = false;
  }
}

void blackout(Engine& engine) {
  engine.Black = true;
  engine.Held.fill(false);
}

void blackoutRig(Engine& engine) {
  stopTempos(engine);
  blackout(engine);
}

}  // namespace vedad
