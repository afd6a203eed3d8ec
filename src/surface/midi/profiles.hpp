#pragma once
// Controller profiles: how a controller lights its pads and buttons. Built-in ones are data
// files (src/midi/profiles/*.json, built into the program); a user adds one as a file in the
// "midi-profiles" folder beside midi.json. The format is described in the README.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "surface/midi/message.hpp"

namespace vedad {

// What a pad or button shows: dark, on (the bound scene is shown, blackout is on), waiting
// (a cue stands by for GO) or the beat (tap, lit in the first half of each beat).
enum class Light { off, on, waiting, beat };
inline constexpr std::size_t kLights = 4;

struct LightLook {
  int Value = 0;    // velocity of a note, value of a control (0-127)
  int Channel = 0;  // 1-16 sends on that channel; 0 on the control's own
  bool operator==(const LightLook&) const = default;
};

struct MidiProfile {
  std::string Name;
  std::vector<std::string> Match;  // parts of a port name, compared without regard to case
  std::array<LightLook, kLights> Lights;
};

struct ProfileFile {
  std::string_view Path;
  std::string_view Data;
};
// The built-in profile files (generated at build time).
const std::vector<ProfileFile>& profileFiles();

Result<MidiProfile> readProfile(std::string_view text);

// The built-in profiles, then those read from folder (files that do not read are skipped
// and named in skipped). The generic profile comes last and matches every port.
std::vector<MidiProfile> loadProfiles(const std::vector<std::string>& userTexts,
                                      std::vector<std::string>* skipped = nullptr);

// The profile whose longest match is part of the port name; the generic one otherwise.
const MidiProfile& profileFor(const std::vector<MidiProfile>& profiles, std::string_view port);

// The message that shows light on control; none for pitch bend.
std::vector<uint8_t> lightMessage(const MidiProfile& profile, const MidiControl& control,
                                  Light light);

}  // namespace vedad
