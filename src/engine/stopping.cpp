/*
 * Finds the tempo record of a target and stops tempos, with any target outside 1 to 64 meaning the
 * rig and a BPM of 0 marking a group tempo not yet used.
 */
#include "engine/stopping.hpp"

namespace vedad {

Tempo tempoOf(const Engine& engine, int t) {
  if (t <= 0 || t > kMaxGroups) return engine.Tempo;
  const Tempo& tempo = engine.GroupTempos[static_cast<std::size_t>(t - 1)];
  return tempo.BPM == 0 ? Tempo::standard() : tempo;
}

Tempo& useTempo(Engine& engine, int t) {
  if (t <= 0 || t > kMaxGroups) return engine.Tempo;
  Tempo& tempo = engine.GroupTempos[static_cast<std::size_t>(t - 1)];
  if (tempo.BPM == 0) tempo = Tempo::standard();
  return tempo;
}

void stopConflicts(Engine& engine, int t) {
  if (t >= 1) {
    engine.Tempo.stop();
    return;
  }
  for (Tempo& tempo : engine.GroupTempos) tempo.stop();
}

void stopTempos(Engine& engine) {
  engine.Tempo.stop();
  for (Tempo& tempo : engine.GroupTempos) tempo.stop();
}

void stopFor(Engine& engine, int t) {
  stopConflicts(engine, t);
  // An unused group tempo comes to life here, stopped at the default speed.
  useTempo(engine, t).stop();
}

}  // namespace vedad
