#include "engine/stopping.hpp"

namespace vedad {

Tempo& tempoOf(Live& live, int t) {
  if (t <= 0 || t > kMaxGroups) return live.tempo;
  Tempo& tempo = live.groupTempos[static_cast<std::size_t>(t - 1)];
  if (tempo.BPM == 0) tempo = Tempo::standard();
  return tempo;
}

void stopConflicts(Live& live, int t) {
  if (t >= 1) {
    live.tempo.stop();
    return;
  }
  for (Tempo& tempo : live.groupTempos) tempo.stop();
}

void stopAll(Live& live) {
  live.tempo.stop();
  for (Tempo& tempo : live.groupTempos) tempo.stop();
}

void stopFor(Live& live, int t) {
  stopConflicts(live, t);
  tempoOf(live, t).stop();
}

}  // namespace vedad
