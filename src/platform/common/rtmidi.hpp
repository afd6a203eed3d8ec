#pragma once
// The MIDI system on RtMidi, shared by both operating systems; each names its interfaces.
#include <rtmidi/RtMidi.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/midi.hpp"

namespace vedad::platform {

// The interfaces present now, in order of preference.
using MidiApis = std::function<std::vector<RtMidi::Api>()>;

// Uses the first present interface that opens; with none the system lists no ports and looks
// again at the next listing (a JACK server may start later). ownPort: the system can offer a
// port of the program's own.
std::shared_ptr<MidiSystem> rtMidiSystem(MidiApis apis, bool ownPort);

}  // namespace vedad::platform
