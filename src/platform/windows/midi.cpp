// MIDI on Windows: WinMM, which has no port a program can offer to others.
#include "platform/common/rtmidi.hpp"

namespace vedad::platform {

std::shared_ptr<MidiSystem> systemMidi() {
  return rtMidiSystem([] { return std::vector<RtMidi::Api>{RtMidi::WINDOWS_MM}; }, false);
}

}  // namespace vedad::platform
