#pragma once
// Tap tempo, the live effect of a target and its beat lock, and the tempo commands ("run",
// "tap", "faster", "slower", "bpm:N", "division"), acting on the current target.
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "engine/engine.hpp"

namespace vedad {

// One tap. Four taps within 2 s of each other take a tempo, which either locks the live effect
// or (re)starts scene stepping.
Status tap(Engine& engine, Instant now);

// The one effect the current target runs while it shows no scene and nothing steps it;
// "none" only when it was chosen explicitly. Empty otherwise.
std::string liveFX(const Engine& engine);

// Locks the current target's effects to bpm, keeping the step count continuous. half rounds
// the beats already counted to the nearest instead of down (a tap lands near a beat).
void syncFX(Engine& engine, int bpm, Instant now, bool half);

// Resets target t's playheads after its effect changed; a beat lock and its phase survive.
// fixed: the new effect is "none".
void switchTracer(Engine& engine, int t, bool fixed, Instant now);

// Runs a tempo command on the current target.
Status tempoCommand(Engine& engine, std::string_view s, Instant now);

// Below this confidence a beat leaves the tempo as it runs (a quiet break).
inline constexpr double kMusicConfident = 0.35;

// One beat of the music. While the music is on and confident and no tap sequence is under way,
// the current target's tempo follows it: the live effect is beat-locked to it, or the scene
// stepping takes its BPM and beat.
void followMusic(Engine& engine, const MusicBeat& beat, Instant now);

// Which source leads the current target's tempo: "tap" during a tap sequence, "music" while
// the music sets it, else "manual".
std::string tempoSource(const Engine& engine);

// The rig's tempo steps every beats beats (1, 2, 4 or 8); its speed and position stay.
void setRigBeats(Engine& engine, int beats);

}  // namespace vedad
