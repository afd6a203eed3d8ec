#pragma once
// What each learned control drives, and midi.json, the file that keeps the bindings and the
// ports switched off. They belong to this PC's controllers, so they live beside output.json,
// not in the show.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "surface/midi/message.hpp"

namespace vedad {

// Targets besides the action words: the master, the current target's level, group N's
// level ("group:N"), the scene fade time and the BPM.
inline constexpr std::string_view kMasterTarget = "master";
inline constexpr std::string_view kTargetLevel = "target";
inline constexpr std::string_view kFadeTarget = "fade";
inline constexpr std::string_view kBpmTarget = "bpm";
inline constexpr int kMaxBindings = 512;

struct MidiBinding {
  std::string Port;  // the port's lasting identity
  MidiControl Control;
  std::string Target;
  bool operator==(const MidiBinding&) const = default;
};

// Text that midi.json can keep: not empty, at most most bytes, no control characters.
bool plainText(std::string_view s, std::size_t most);

// A level target takes a fader or knob; everything else is an action word, run on a press.
bool isLevelTarget(std::string_view target);
// The group of "group:N" (from 1); 0 for any other target.
int groupOfTarget(std::string_view target);

struct MidiSettings {
  std::vector<std::string> Off;  // lasting identities of the ports switched off
  std::vector<MidiBinding> Bindings;
  bool operator==(const MidiSettings&) const = default;
};

std::string midiSettingsText(const MidiSettings& settings);
// Reads and checks the whole file; anything wrong in it refuses it all.
Result<MidiSettings> readMidiSettings(std::string_view text);

}  // namespace vedad
