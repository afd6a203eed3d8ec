// The per-tick work of the engine on the largest rig: 512 fixtures in 64 groups.
#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "engine/lamps.hpp"
#include "engine/resets.hpp"
#include "engine/stopping.hpp"
#include "engine/triggers.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

const Instant kStart = Instant{} + std::chrono::hours(1000);

Show bigShow() {
  const char* effects[] = {"none", "pulse", "wave", "rainbow", "chase"};
  Show s;
  s.Groups.markPresent();
  s.Fixtures.markPresent();
  s.Looks.markPresent();
  s.Scenes.markPresent();
  for (int g = 0; g < kMaxGroups; ++g) {
    s.Groups.push_back(std::to_string(g + 1));
    s.Looks.push_back(Look{"#ff8040", 80, 20, effects[g % 5], 60 + g, false});
  }
  for (int i = 0; i < kMaxFixtures; ++i) {
    // Alternating layouts with and without a dimmer, one channel each in the universe.
    s.Fixtures.push_back(Fixture{"F", 1 + i, i % 2 ? "R" : "D", i % kMaxGroups});
  }
  for (int i = 0; i < 4; ++i) s.Scenes.push_back(Scene{"S", "sun", s.Looks});
  s.Master = 90;
  s.Fade = 800;
  s.Active = 1;
  return s;
}

void BM_Frame(benchmark::State& state) {
  Engine e;
  static_cast<Show&>(e) = bigShow();
  resetPlayheads(e, kStart);
  // Half the groups beat-locked, every group in the middle of a fade.
  std::vector<Lamp> before(kMaxFixtures, Lamp{0.2, 0.3, 0.4, 0, 0.5});
  for (std::size_t g = 1; g < kTracks; ++g) {
    Playhead& p = e.Tracks[g];
    if (g % 2) {
      p.Beat = 500ms;
      p.BeatsPerStep = 2;
    }
    p.Transition = kStart;
    p.Duration = 1h;
    p.Before = before;
  }
  Instant now = kStart + 1234ms;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame(e, now));
    now += 40ms;
  }
}
BENCHMARK(BM_Frame);

void BM_Advance(benchmark::State& state) {
  auto live = std::make_unique<Live>("");
  static_cast<Show&>(live->Engine) = bigShow();
  resetPlayheads(live->Engine, kStart);
  for (int g = 1; g <= kMaxGroups; ++g) {
    Tempo& t = useTempo(live->Engine, g);
    t.BPM = 60 + g;
    t.Beats = 1;
    t.Running = true;
    t.Next = kStart;
    t.Remaining = 1;
  }
  Instant now = kStart;
  for (auto _ : state) {
    advance(live->Engine, now);
    now += 40ms;
  }
}
BENCHMARK(BM_Advance);

}  // namespace
}  // namespace vedad
