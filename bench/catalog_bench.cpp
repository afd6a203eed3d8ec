// The face catalog the dashboard paints from: how many faces and how long it takes, for the
// example show and for the largest show (64 groups, scenes, presets and cues).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/catalog.hpp"
#include "show/validate.hpp"

namespace vedad {
namespace {

// Fixture g is alone in group g at address 1 + 8 * g, so the eight-letter layouts lie end to end:
// the first starts at 1, the 64th at 505 and ends on 512, the last channel of a DMX universe.
Show largestShow() {
  Show s = defaults();
  const std::size_t n = kMaxGroups;
  s.Groups.clear();
  s.Fixtures.clear();
  for (std::size_t g = 0; g < n; ++g) {
    s.Groups.push_back(fmt::format("그룹 {}", g + 1));
    s.Fixtures.push_back(Fixture{fmt::format("PAR {}", g + 1), static_cast<int64_t>(1 + 8 * g),
                                 "DRGBW---", static_cast<int64_t>(g)});
  }
  auto looks = [&](std::size_t k) {
    List<Look> l;
    // The colour's first byte comes from k and its second from g: k = 2, g = 5 gives #0e0f40. The
    // remainder keeps both to two hex digits. Presets pass k + 100, so none shares a colour with a
    // scene.
    for (std::size_t g = 0; g < n; ++g) {
      l.push_back(Look{fmt::format("#{:02x}{:02x}40", (k * 7) % 256, (g * 3) % 256), 80, 0, "none",
                       30, false});
    }
    return l;
  };
  s.Looks = looks(0);
  s.Scenes.clear();
  s.Presets.clear();
  s.Cues.clear();
  for (std::size_t k = 0; k < n; ++k) {
    s.Scenes.push_back(Scene{fmt::format("씬 {}", k + 1), "spark", looks(k)});
    s.Presets.push_back(Preset{fmt::format("프리셋 {}", k + 1), looks(k + 100),
                               List<Timing>(std::vector<Timing>(n))});
    s.Cues.push_back(Cue{fmt::format("큐 {}", k + 1), static_cast<int64_t>(k + 1),
                         static_cast<int64_t>(250 * k)});
  }
  return s;
}

void run(benchmark::State& state, const Show& show) {
  auto app = newApp("");
  auto live = app->lock();
  // Replaces just the Show part of the engine; the rest stays as newApp set it up.
  static_cast<Show&>(live->Engine) = show;
  std::size_t faces = 0;
  for (auto _ : state) {
    auto list = catalog(*live);
    faces = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["faces"] = static_cast<double>(faces);
}

void BM_CatalogExampleShow(benchmark::State& state) {
  run(state, defaults());
}
void BM_CatalogLargestShow(benchmark::State& state) {
  // Built and checked once, outside the timed loop; a show that validate refuses ends the program
  // instead of being timed.
  static const Show show = [] {
    Show s = largestShow();
    if (!validate(s)) std::abort();
    return s;
  }();
  run(state, show);
}

BENCHMARK(BM_CatalogExampleShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogLargestShow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vedad
