#pragma once
// Where the tempos live and how they stop. The rig tempo and the group tempos exclude each
// other: starting one side stops the other.
#include "engine/engine.hpp"

namespace vedad {

// The tempo of target t as it reads now: the rig tempo for 0, else the group's (1 to 64), the
// default tempo while the group has never used its own. Changes nothing.
Tempo tempoOf(const Engine& engine, int t);
// The tempo of target t for a change: a group's comes to life as the default tempo here.
Tempo& useTempo(Engine& engine, int t);

// Stops whatever would step against target t: the rig tempo for a group, every group tempo
// for the rig.
void stopConflicts(Engine& engine, int t);
// Stops every tempo (the output's stop is another thing: it closes the port).
void stopTempos(Engine& engine);
// Stops the conflicts of t and t's own tempo.
void stopFor(Engine& engine, int t);

}  // namespace vedad
