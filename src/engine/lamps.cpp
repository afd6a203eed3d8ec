#include "engine/lamps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/darkness.hpp"

namespace vedad {
namespace {

// "#rrggbb" as a number; anything else reads as black.
uint32_t colorValue(const std::string& color) {
  if (color.size() != 7 || color[0] != '#') return 0;
  uint32_t v = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    char c = color[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return 0;
    }
    v = v * 16 + digit;
  }
  return v;
}

// Scales every part to 0..1: "#ff8000" gives R 1, G 128/255 and B 0, and a Level of 50 gives Dim
// 0.5.
Lamp baseLamp(const Look& look) {
  uint32_t v = colorValue(look.Color);
  return Lamp{static_cast<double>(v >> 16) / 255, static_cast<double>((v >> 8) & 255) / 255,
              static_cast<double>(v & 255) / 255, static_cast<double>(look.White) / 100,
              static_cast<double>(look.Level) / 100};
}

enum class Effect { none, pulse, wave, chase, rainbow };

Effect effectOf(const std::string& fx) {
  if (fx == "pulse") return Effect::pulse;
  if (fx == "wave") return Effect::wave;
  if (fx == "chase") return Effect::chase;
  if (fx == "rainbow") return Effect::rainbow;
  return Effect::none;  // "none" and any word this system does not know
}

// Remainder with the sign of the divisor, for the step numbers.
int64_t wrap(int64_t a, int64_t m) {
  // The % operator keeps the dividend's sign, so -1 % 4 is -1; adding m and reducing again gives
  // 3. m must be positive.
  return ((a % m) + m) % m;
}

// One channel of a pure hue, x in sixths of the colour circle: 1 at x = 0 and 1, 0 from 2 to 4, 1
// again at 5. Callers shift x by 4 for green and 2 for blue, which puts the peaks a third of the
// circle apart.
double hueChannel(double x) {
  return std::clamp(std::abs(std::fmod(x, 6.0) - 3) - 1, 0.0, 1.0);
}

// Level factor over one cycle: 1 at phase 0 and 0.1 at phase 0.5, so the lamp never goes fully
// out.
double swell(double phase) {
  return 0.45 * std::cos(2 * std::numbers::pi * phase) + 0.55;
}

// An amber emitter at full gives red 1 and green 191/255 (#ffbf00). It takes over the part
// of the colour it can make: as much as red and green allow together, less whatever blue the
// colour has (blue with red and green is white or pastel, which amber does not carry). Red
// and green give up exactly what amber adds, so the look is never brighter than on an RGB
// fixture; pure red, green, blue and white leave amber dark; every step is continuous.
constexpr double kAmberGreen = 191.0 / 255;

struct Mix {
  double R, G, A;
};

Mix amberMix(double r, double g, double b) {
  const double a = std::clamp(std::min(r, g / kAmberGreen) - b, 0.0, 1.0);
  return Mix{std::max(r - a, 0.0), std::max(g - kAmberGreen * a, 0.0), a};
}

uint8_t byteOf(double value) {
  return static_cast<uint8_t>(std::clamp(std::round(255 * value), 0.0, 255.0));
}

// The fixed values of the fixture's "-" channels; written for dark fixtures too.
void writeFixed(const Fixture& f, vedad::Frame& frame) {
  if (!f.Fixed) return;
  for (const FixedValue& v : *f.Fixed) {
    const int64_t channel = f.Address + v.Offset;
    if (channel < 1 || channel >= static_cast<int64_t>(kFrameSize)) continue;
    frame[static_cast<std::size_t>(channel)] =
        static_cast<uint8_t>(std::clamp<int64_t>(v.Value, 0, 255));
  }
}

}  // namespace

std::vector<Lamp> lamps(const Engine& engine, Instant now) {
  const std::size_t count = engine.Fixtures.size();
  const auto n = static_cast<int64_t>(count);
  std::vector<Lamp> out;
  out.reserve(count);

  // The base lamp and effect of each group, read once.
  std::array<Lamp, kMaxGroups> bases;
  std::array<Effect, kMaxGroups> effects;
  const std::size_t looks = std::min<std::size_t>(engine.Looks.size(), kMaxGroups);
  for (std::size_t g = 0; g < looks; ++g) {
    bases[g] = baseLamp(engine.Looks[g]);
    effects[g] = effectOf(engine.Looks[g].FX);
  }

  for (std::size_t i = 0; i < count; ++i) {
    const auto g = static_cast<std::size_t>(engine.Fixtures[i].Group);
    if (g >= looks) {  // a show that passed validation never has this
      out.push_back(Lamp{});
      continue;
    }
    const Look& look = engine.Looks[g];
    // Entry 0, the rig's playhead, is not read here; a rig-wide change shows only once it is
    // copied to the group entries.
    const Playhead& p = engine.Tracks[g + 1];
    Lamp lamp = bases[g];
    const Effect fx = effects[g];

    const int64_t elapsed = std::max<int64_t>((now - p.Start).count(), 0);
    // Cycles run without a beat lock: Speed 30 for 4 s gives 4 * 30 / 60 = 2.
    double c = static_cast<double>(elapsed) / 1e9 * static_cast<double>(look.Speed) / 60;
    const bool locked = p.Beat.count() > 0;
    int64_t step = 0;
    if (locked) {
      // Offset 3, five beats elapsed and 2 beats per step give step (3 + 5) / 2 = 4. The max keeps
      // a zero BeatsPerStep from dividing by zero.
      step = (p.Offset + elapsed / p.Beat.count()) / std::max(p.BeatsPerStep, 1);
      if (fx == Effect::wave) {
        const int64_t m = std::max<int64_t>(n, 4);
        c = static_cast<double>(wrap(step, m)) / static_cast<double>(m);
      } else if (fx == Effect::pulse) {
        // Even and odd steps land on phases 0 and 0.5, the brightest and dimmest points of swell.
        c = static_cast<double>(wrap(step, 2)) * 0.5;
      }
    }
    const double spread = static_cast<double>(i) / static_cast<double>(n);
    const double d = c + spread;

    if (fx == Effect::pulse) {
      lamp.Dim *= swell(c);
    } else if (fx == Effect::wave) {
      lamp.Dim *= swell(d);
    } else if (fx == Effect::chase) {
      // At least two positions, so a lone fixture blinks instead of staying lit. Running freely
      // with ten fixtures, c = 2.35 gives floor(23.5) = 23 and lights index 3.
      const int64_t m = std::max<int64_t>(n, 2);
      const int64_t lit =
          locked ? wrap(step, m)
                 : wrap(static_cast<int64_t>(std::floor(c * static_cast<double>(m))), m);
      if (static_cast<int64_t>(i) != lit) lamp.Dim *= 0.06;
    } else if (fx == Effect::rainbow) {
      const double h = locked ? static_cast<double>(wrap(step, 6)) / 6 + spread : d;
      lamp.R = hueChannel(6 * h);
      lamp.G = hueChannel(6 * h + 4);
      lamp.B = hueChannel(6 * h + 2);
    }

    // Muting before the fade lets a fading lamp sink to dark instead of cutting out.
    if (look.Muted) lamp.Dim = 0;

    const Duration since = now - p.Transition;
    // Before is indexed by fixture, so a capture taken with another number of fixtures is ignored
    // and the lamp shows its target at once.
    if (since < p.Duration && p.Before.size() == count) {
      // A fade that has not started yet (a tick time before the cut) shows the capture;
      // a cut of no length would otherwise divide zero by zero.
      const double t = p.Duration.count() > 0
                           ? std::max(static_cast<double>(since.count()) /
                                          static_cast<double>(p.Duration.count()),
                                      0.0)
                           : 0.0;
      const Lamp& b = p.Before[i];
      lamp.R = b.R + (lamp.R - b.R) * t;
      lamp.G = b.G + (lamp.G - b.G) * t;
      lamp.B = b.B + (lamp.B - b.B) * t;
      lamp.W = b.W + (lamp.W - b.W) * t;
      lamp.Dim = b.Dim + (lamp.Dim - b.Dim) * t;
    }
    out.push_back(lamp);
  }
  return out;
}

std::vector<Lamp> capture(const Engine& engine, Instant now) {
  std::vector<Lamp> before = lamps(engine, now);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (blocked(engine, static_cast<int>(engine.Fixtures[i].Group))) before[i] = Lamp{};
  }
  return before;
}

Lit frame(const Engine& engine, Instant now) {
  Lit lit;
  lit.Lamps = lamps(engine, now);
  const double master = static_cast<double>(engine.Master) / 100;
  for (std::size_t i = 0; i < lit.Lamps.size(); ++i) {
    const Fixture& f = engine.Fixtures[i];
    Lamp& l = lit.Lamps[i];
    writeFixed(f, lit.Frame);
    l.Dim = master * l.Dim;
    if (engine.Black || blocked(engine, static_cast<int>(f.Group)) || !(l.Dim > 0)) {
      l.Dim = 0;
      continue;
    }
    const bool dimmer = f.Layout.find('D') != std::string::npos;
    const double k = dimmer ? 1 : l.Dim;
    // Only a fixture with an amber channel shares its colour with amber.
    const Mix mix =
        f.Layout.find('A') != std::string::npos ? amberMix(l.R, l.G, l.B) : Mix{l.R, l.G, 0};
    for (std::size_t j = 0; j < f.Layout.size(); ++j) {
      const auto channel = static_cast<std::size_t>(f.Address) + j;
      if (channel < 1 || channel >= kFrameSize) continue;  // outside the universe
      double value = 0;
      switch (f.Layout[j]) {
        case 'D':
          value = l.Dim;
          break;
        case 'R':
          value = mix.R * k;
          break;
        case 'G':
          value = mix.G * k;
          break;
        case 'B':
          value = l.B * k;
          break;
        case 'W':
          value = l.W * k;
          break;
        case 'A':
          value = mix.A * k;
          break;
        default:
          continue;  // "-": 0, or its fixed value
      }
      lit.Frame[channel] = byteOf(value);
    }
  }
  return lit;
}

}  // namespace vedad
