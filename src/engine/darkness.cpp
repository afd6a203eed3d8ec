#include "engine/darkness.hpp"

#include <algorithm>

namespace vedad {
namespace {

int groupCount(const Engine& engine) {
  return static_cast<int>(std::min<std::size_t>(engine.Groups.size(), kMaxGroups));
}

}  // namespace

bool blocked(const Engine& engine, int g) {
  if (engine.Black) return true;
  return g >= 0 && g < kMaxGroups && engine.held[static_cast<std::size_t>(g)];
}

bool blockedTarget(const Engine& engine, int t) {
  if (engine.Black) return true;
  if (t >= 1) return blocked(engine, t - 1);
  for (int g = 0; g < groupCount(engine); ++g) {
    if (engine.held[static_cast<std::size_t>(g)]) return true;
  }
  return false;
}

void release(Engine& engine, int t) {
  if (t <= 0) {
    engine.Black = false;
    engine.held.fill(false);
    engine.startup.fill(false);
    return;
  }
  if (engine.Black) {
    for (int g = 0; g < groupCount(engine); ++g) engine.held[static_cast<std::size_t>(g)] = true;
    engine.Black = false;
  }
  if (t <= kMaxGroups) {
    engine.held[static_cast<std::size_t>(t - 1)] = false;
    engine.startup[static_cast<std::size_t>(t - 1)] = false;
  }
}

}  // namespace vedad
