// Preparing a full key-picture upload: every face of the largest show's catalog, painted as
// real 85 x 85 (80 x 80 on the strip) JPEGs the way the browser sends them. Budget: 500 ms.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/catalog.hpp"
#include "surface/key_art.hpp"

// Heap use while preparing, from the program's own allocations (libjpeg's working memory is
// a few tens of kilobytes a picture and is freed after each one).
namespace {
// While tracking is on, inUse holds the net change since it was last set to zero, and peak the
// highest value it reached. Freeing a block from before that moment also subtracts, so inUse may
// go below zero.
std::atomic<bool> tracking{false};
std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};

void* allocate(std::size_t n) {
  // malloc may answer a request for 0 bytes with null, which would look like running out of
  // memory; operator new has to return a real pointer.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  if (tracking.load(std::memory_order_relaxed)) {
    // fetch_add returns the old value, so the size is added once more to get the new one. The
    // usable size is counted, not n, because release can ask for the same figure from the pointer
    // alone.
    long long now = inUse.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                    static_cast<long long>(malloc_usable_size(p));
    long long seen = peak.load();
    // A failed exchange reloads seen with the current peak. If now is 900 and another thread has
    // just raised the peak from 700 to 950, seen becomes 950 and the loop ends without lowering
    // it.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  return p;
}
void release(void* p) noexcept {
  if (p == nullptr) return;
  if (tracking.load(std::memory_order_relaxed)) {
    inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  }
  std::free(p);
}
}  // namespace

// These replace the operators for the whole program, the benchmark library included. All the forms
// here must go through allocate and release together, since memory from malloc has to go back to
// free.
void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}

namespace vedad {
namespace {

// The catalog of the largest show: 64 groups (a fixture each), 64 scenes, 64 presets, 64 cues.
std::vector<Face> largeCatalog() {
  auto app = newApp("");
  auto live = app->lock();
  Show& show = live->Engine;
  const Look look{"#ff8040", 100, 0, "none", 30, false};
  show.Groups.clear();
  show.Fixtures.clear();
  for (int g = 0; g < kMaxGroups; ++g) {
    show.Groups.push_back(fmt::format("Group {}", g + 1));
    show.Fixtures.push_back(Fixture{fmt::format("F{}", g + 1), 1 + 8 * g, "DRGBW---", g});
  }
  show.Looks = List<Look>(std::vector<Look>(kMaxGroups, look));
  show.Scenes.clear();
  show.Presets.clear();
  show.Cues.clear();
  for (int i = 1; i <= 64; ++i) {
    Scene scene{fmt::format("Scene {}", i), "sunset", List<Look>(std::vector<Look>(64, look))};
    // Only the last look sets one scene's colours apart from another's. Scene 1 gets #009e37 and
    // scene 64 #278dc0, so the number stays within six hex digits.
    scene.Looks.back().Color = fmt::format("#{:06x}", i * 40503);
    show.Scenes.push_back(scene);
    Preset preset{fmt::format("Preset {}", i), List<Look>(std::vector<Look>(64, look)),
                  List<Timing>(std::vector<Timing>(64))};
    preset.Looks.back().Color = fmt::format("#{:06x}", i * 30011);
    show.Presets.push_back(preset);
    show.Cues.push_back(Cue{fmt::format("Cue {}", i), i, 250 * i});
  }
  return catalog(*live);
}

// A key as the dashboard paints it: a gradient from the face's colour into the night, a glow,
// a ring for the motif, and a label band.
Picture paintKey(int size, uint32_t colour) {
  const int r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, b = colour & 0xff;
  Picture p(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // t grows from 0 at the top left to almost 1 at the bottom right. The glow is 1 at its
      // centre and fades to 0 half a picture away, so mix stays between 0 and 0.85.
      double t = (x + y) / (2.0 * size);
      double glow = std::max(0.0, 1 - std::hypot(x - size * 0.55, y - size * 0.4) / (size * 0.5));
      double mix = 0.5 * (1 - t) + 0.35 * glow;
      uint8_t* px = p.at(x, y);
      // Moves from the dark base towards the face's colour by mix: a red of 255 at mix 0.5 gives
      // 11 + 244 * 0.5 = 133.
      px[0] = static_cast<uint8_t>(std::min(255.0, 11 + (r - 11) * mix));
      px[1] = static_cast<uint8_t>(std::min(255.0, 13 + (g - 13) * mix));
      px[2] = static_cast<uint8_t>(std::min(255.0, 22 + (b - 22) * mix));
      px[3] = 255;
      // Distance from a circle whose radius is a fifth of the size; below 1.5 it draws a line
      // about three pixels wide.
      double ring = std::abs(std::hypot(x - size / 2.0, y - size * 0.4) - size * 0.2);
      bool label = y > size * 0.72 && y < size * 0.84 && x > size * 0.15 && x < size * 0.85 &&
                   (x / 3 + y / 4) % 3 != 0;
      if (ring < 1.5 || label) px[0] = px[1] = px[2] = 240;
    }
  }
  return p;
}

void BM_PrepareArtFullUpload(benchmark::State& state) {
  const std::vector<Face> faces = largeCatalog();
  std::vector<std::string> images;
  std::size_t uploaded = 0;
  for (const Face& f : faces) {
    for (int lit = 0; lit < 2; ++lit) {
      // images holds two entries a face, unlit then lit, so face 3 owns entries 6 and 7. A picture
      // that is left out still adds an empty string, or the later ones would move to the wrong
      // face.
      if (f.Icon == "blank" || (f.Icon == "tap" && lit == 1)) {
        images.emplace_back();
        continue;
      }
      uint32_t colour = f.A.empty()
                            ? 0x8292ab
                            : static_cast<uint32_t>(std::strtoul(f.A.c_str() + 1, nullptr, 16));
      // Sets one bit in each channel, so 0x8292ab becomes 0xc2d2eb. Unlike an addition, it cannot
      // carry into the next channel.
      if (lit) colour |= 0x404040;
      auto jpeg = encodeJpeg(paintKey(f.Icon == "brand" ? 80 : 85, colour), 97);
      images.push_back(jpeg.value_or(""));
      uploaded += images.back().size();
    }
  }
  std::size_t stored = 0;
  long long peakBytes = 0;
  for (auto _ : state) {
    // Counting restarts each round and covers prepareArt alone; painting the upload and freeing
    // the previous result stay out of the peak.
    inUse = 0;
    peak = 0;
    tracking = true;
    auto art = prepareArt(faces, images);
    tracking = false;
    if (!art) {
      state.SkipWithError(art.error().text().c_str());
      return;
    }
    peakBytes = std::max(peakBytes, peak.load());
    stored = 0;
    for (const auto& [face, pictures] : *art) stored += pictures[0].size() + pictures[1].size();
    benchmark::DoNotOptimize(art);
  }
  state.counters["faces"] = static_cast<double>(faces.size());
  state.counters["upload_KiB"] = static_cast<double>(uploaded) / 1024;
  state.counters["stored_KiB"] = static_cast<double>(stored) / 1024;
  state.counters["peak_heap_MiB"] = static_cast<double>(peakBytes) / (1024 * 1024);
}
BENCHMARK(BM_PrepareArtFullUpload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_AddWallpaper(benchmark::State& state) {
  for (auto _ : state) {
    // A new Artwork each round, so no round starts with pictures added by an earlier one.
    Artwork art;
    auto added = addWallpaper(art);
    benchmark::DoNotOptimize(added);
  }
}
BENCHMARK(BM_AddWallpaper)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vedad
