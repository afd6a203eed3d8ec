#pragma once
// What a MIDI control does: under the application lock, a learn binds it; otherwise its
// binding runs the action word through the same command path as a dock or pad key, or sets
// a level as the dashboard does, after pickup.
#include <string>
#include <vector>

#include "base/error.hpp"
#include "engine/engine.hpp"
#include "surface/midi/message.hpp"
#include "surface/midi/state.hpp"

namespace vedad {

// Runs one event of port id; true when the bindings changed (a learn finished) and
// midi.json must be written.
bool midiEvent(Engine& engine, MidiState& midi, const std::string& port, const MidiEvent& event,
               Instant now);

// Port id was opened anew: its controls start over (no button held, faders pick up again).
void reconnected(MidiState& midi, const std::string& port);

// Starts a learn for target (a level target or an action word); empty cancels it.
Status learn(MidiState& midi, const std::string& target);
// Removes binding index (from 0).
Status unbind(MidiState& midi, int index);
// Switches the port with lasting identity id on or off.
Status switchPort(MidiState& midi, const std::string& id, bool on);

// What a bound pad shows now.
Light lightOf(const Engine& engine, const std::string& target, Instant now);

// The lights every bound control should show now, by port: (port id, message) pairs in
// binding order.
struct MidiLight {
  std::string Port;
  MidiControl Control;
  std::vector<uint8_t> Message;
};
std::vector<MidiLight> lights(const Engine& engine, const MidiState& midi, Instant now);

}  // namespace vedad
