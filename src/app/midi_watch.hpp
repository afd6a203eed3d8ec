#pragma once
// The MIDI task: lists the ports every second (the library reports no plug-in), opens every
// input not switched off and the output paired with it, runs what arrives under the lock,
// and sends the lights of bound pads whenever they change.
#include <chrono>
#include <memory>
#include <stop_token>

#include "app/app.hpp"
#include "platform/midi.hpp"

namespace vedad {

struct MidiTiming {
  Duration List = std::chrono::seconds(1);          // how often the ports are listed
  Duration Lights = std::chrono::milliseconds(25);  // how often the lights are compared
};

// Runs until stop is requested (the program: for its whole life).
void watchMidi(App& app, std::shared_ptr<platform::MidiSystem> system, MidiTiming timing = {},
               std::stop_token stop = {});

}  // namespace vedad
