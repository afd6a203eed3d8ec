#pragma once
// The live MIDI record, a part of the application record: the ports the watcher sees, the
// bindings with what their controls did last, and a learn in progress.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "surface/midi/bindings.hpp"
#include "surface/midi/pickup.hpp"
#include "surface/midi/profiles.hpp"

namespace vedad {

struct MidiPortState {
  std::string Id;       // lasting identity
  std::string Name;     // as the system lists it
  std::string Output;   // the paired output for lights; empty when none
  std::string Profile;  // name of the profile its lights follow
  std::string Error;    // why it does not open
  bool On = true;       // the operator's choice
  bool Open = false;
};

struct MidiBindingState {
  MidiBinding Binding;
  int Value = -1;        // the control's last value in percent; -1 none yet
  bool Down = false;     // a button held
  bool Waiting = false;  // a fader that has not picked the level up yet
  vedad::Pickup Pickup;
};

struct MidiState {
  std::string System;  // "ALSA", "JACK", "WinMM"; empty without MIDI
  std::vector<MidiPortState> Ports;
  std::vector<std::string> Off;
  std::vector<MidiBindingState> Bindings;
  std::vector<MidiProfile> Profiles = loadProfiles({});
  std::string Learning;  // the target a learn binds; empty when none runs
  std::string Error;     // midi.json or the MIDI system
  std::string Last;      // the last control moved, as the dialog names it
  uint64_t Changes = 0;  // raised by every change of ports switched on or off
  // Raised whenever every light must be sent again (a binding added or removed).
  uint64_t Relight = 0;

  MidiSettings settings() const;
  void adopt(const MidiSettings& settings);
};

// The dashboard's view: the ports, the bindings with their controls' last values, the learn.
boost::json::value toJSON(const MidiState& midi);

}  // namespace vedad
