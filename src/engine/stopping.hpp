#pragma once
// Where the tempos live and how they stop. The rig tempo and the group tempos exclude each
// other: starting one side stops the other. All of these run with the application lock held.
#include "app/app.hpp"

namespace vedad {

// The tempo of target t: the rig tempo for 0, else the group's (1 to 64), which comes to life
// as the default tempo at its first use (BPM 0).
Tempo& tempoOf(Live& live, int t);

// Stops whatever would step against target t: the rig tempo for a group, every group tempo
// for the rig.
void stopConflicts(Live& live, int t);
// Stops every tempo.
void stopAll(Live& live);
// Stops the conflicts of t and t's own tempo.
void stopFor(Live& live, int t);

}  // namespace vedad
