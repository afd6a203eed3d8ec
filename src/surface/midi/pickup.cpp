/*
 * Decides whether a control may take a level: with the level at 50, a move from 40 to 60 catches
 * it.
 */
#include "surface/midi/pickup.hpp"

#include <algorithm>

namespace vedad {

std::optional<int> pickup(Pickup& p, int current, int value) {
  if (p.Caught && p.Set != current) p.Caught = false;
  if (!p.Caught) {
    // A first move has no earlier position, so it must land exactly on the level.
    const int from = p.Last.value_or(value);
    p.Caught = std::min(from, value) <= current && current <= std::max(from, value);
  }
  p.Last = value;
  if (!p.Caught) return std::nullopt;
  p.Set = value;
  return value;
}

}  // namespace vedad
