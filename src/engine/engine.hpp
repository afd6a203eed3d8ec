#pragma once
// The engine's live state beside the show: blackout, held groups, start-up flags, the target
// of the controls, the playheads, the tempos, the cue cursor, the active preset and the show's
// revision. Engine functions take this record and the time, nothing else; the application
// keeps it under its lock.
#include <algorithm>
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

struct Playhead {
  bool Fixed = false;       // "none" was chosen explicitly
  vedad::Duration Beat{0};  // beat length of a beat-locked effect; 0 runs freely
  int BeatsPerStep = 0;
  int64_t Offset = 0;           // beats counted before start
  int Active = 0;               // scene shown, from 1; 0 none
  Instant Start{};              // origin of the effect phase
  Instant Transition{};         // start of the current fade
  std::vector<Lamp> Before;     // lamps captured at the fade's start
  vedad::Duration Duration{0};  // length of the current fade; 0 none

  // All zero except the phase origin.
  static Playhead fresh(Instant now) {
    Playhead p;
    p.Start = now;
    return p;
  }
};

struct Tempo {
  int BPM = 0;
  int Beats = 0;
  int Taps = 0;
  bool Running = false;
  Instant LastTap{};
  Instant Next{};
  std::vector<Duration> Intervals;  // at most 7, oldest first
  int Remaining = 0;

  // Forgets the tap sequence.
  void clearTaps() {
    Taps = 0;
    LastTap = Instant{};
    Intervals.clear();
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

// The music's beat as the beat tracker hands it over, once a beat.
struct MusicBeat {
  double BPM = 0;
  Instant Beat{};  // when the beat fell
  double Confidence = 0;
};

// The tempo as the music gives it, and whether it leads.
struct Music {
  bool On = false;     // the operator let the music lead
  bool Leads = false;  // the last beat set the tempo
  double BPM = 0;
  double Confidence = 0;
  int64_t Beats = 0;  // beats handed over, for the beat light
  Instant LastBeat{};
};

inline constexpr std::size_t kTracks = kMaxGroups + 1;  // entry 0 the rig, g the group g

struct Engine : Show {
  bool Black = false;
  std::array<bool, kMaxGroups> Held{};
  std::array<bool, kMaxGroups> Startup{};
  int Target = 0;  // 0 the whole rig, 1 to 64 a group
  std::array<Playhead, kTracks> Tracks{};
  // The rig's tempo and the groups' (a group's comes to life at its first use, see useTempo).
  vedad::Tempo Tempo = vedad::Tempo::standard();
  std::array<vedad::Tempo, kMaxGroups> GroupTempos{};
  vedad::Music Music;
  int Cursor = 0;        // cue list cursor
  int LastCue = 0;       // number of the cue last run; 0 none
  int ActivePreset = 0;  // number of the preset last recalled; 0 none
  uint64_t Rev = 1;      // revision of the show as the dashboard sees it
  bool Dirty = false;    // show changes not yet saved

  // A change of the show the dashboard must reload and show.json must receive.
  void changed() {
    ++Rev;
    Dirty = true;
  }
};

// Groups the engine plays: the show's, at most 64.
inline int groupCount(const Engine& engine) {
  return static_cast<int>(std::min<std::size_t>(engine.Groups.size(), kMaxGroups));
}

// The scene no longer shows on the rig (one group left it).
inline void clearScene(Engine& engine) {
  engine.Tracks[0].Active = 0;
  engine.Active = 0;
}

}  // namespace vedad
