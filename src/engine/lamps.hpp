#pragma once
// The light of every fixture at one instant, and the DMX frame made from it. Pure: both read
// the engine and change nothing.
#include <vector>

#include "engine/engine.hpp"

namespace vedad {

// One lamp per fixture, in fixture order: the group's look with its effect, mute and running
// fade; level (Dim) and colour kept apart, before the master.
std::vector<Lamp> lamps(const Engine& engine, Instant now);

// The lamps a new fade starts from: lamps at now, with every fixture of a dark group black.
std::vector<Lamp> capture(const Engine& engine, Instant now);

struct Lit {
  std::vector<Lamp> Lamps;  // as lamps(), with the master in Dim and Dim 0 for dark fixtures
  vedad::Frame Frame{};     // start code 0, then channels 1 to 512
};

// What the output sends at now: master, full blackout and held-dark groups applied.
Lit frame(const Engine& engine, Instant now);

}  // namespace vedad
