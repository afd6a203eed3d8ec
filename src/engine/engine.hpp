#pragma once
// The engine's live state beside the show: blackout, held groups, start-up flags, the target
// of the controls, the playheads and the tempos. Read and written only under the application
// lock (these records live inside the guarded state of App).
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "show/show.hpp"

namespace vedad {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;  // the zero instant means "none"
using Duration = std::chrono::nanoseconds;

// One beat at the given tempo, in whole nanoseconds.
inline Duration beatOf(int64_t bpm) {
  return Duration(std::chrono::minutes(1)) / bpm;
}

// One fixture's computed light; colour and level stay apart until the frame is written.
struct Lamp {
  double R = 0, G = 0, B = 0, W = 0, Dim = 0;
  bool operator==(const Lamp&) const = default;
};

inline constexpr std::size_t kFrameSize = 513;  // start code, then channels 1 to 512
using Frame = std::array<uint8_t, kFrameSize>;

struct playhead {
  bool fixed = false;  // "none" was chosen explicitly
  Duration beat{0};    // beat length of a beat-locked effect; 0 runs freely
  int beatsPerStep = 0;
  int64_t offset = 0;        // beats counted before start
  int active = 0;            // scene shown, from 1; 0 none
  Instant start{};           // origin of the effect phase
  Instant transition{};      // start of the current fade
  std::vector<Lamp> before;  // lamps captured at the fade's start
  Duration duration{0};      // length of the current fade; 0 none

  // All zero except the phase origin.
  static playhead fresh(Instant now) {
    playhead p;
    p.start = now;
    return p;
  }
};

struct Tempo {
  int BPM = 0;
  int Beats = 0;
  int Taps = 0;
  bool Running = false;
  Instant lastTap{};
  Instant next{};
  std::vector<Duration> intervals;  // at most 7, oldest first
  int remaining = 0;

  // Forgets the tap sequence.
  void clearTaps() {
    Taps = 0;
    lastTap = Instant{};
    intervals.clear();
  }
  // Ends stepping and the tap sequence; the speed and the beat position stay, so a later
  // start runs at the same tempo.
  void stop() {
    Running = false;
    clearTaps();
  }

  static Tempo standard() {
    Tempo t;
    t.BPM = 120;
    t.Beats = 1;
    return t;
  }
};

inline constexpr std::size_t kTracks = kMaxGroups + 1;  // entry 0 the rig, g the group g

struct Engine : Show {
  bool Black = false;
  std::array<bool, kMaxGroups> held{};
  std::array<bool, kMaxGroups> startup{};
  int target = 0;  // 0 the whole rig, 1 to 64 a group
  std::array<playhead, kTracks> tracks{};
};

}  // namespace vedad
