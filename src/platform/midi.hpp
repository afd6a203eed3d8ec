#pragma once
// MIDI ports: listing the system's inputs and outputs, receiving from an input, sending to an
// output, and (where the system has it) an input port of the program's own that other
// software sends to. The real layer is RtMidi; tests use tests/midi/fake_midi.hpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vedad::platform {

// Called on the library's own thread with the bytes of one or more messages.
using MidiReceive = std::function<void(std::span<const uint8_t>)>;

// An open input; closing it (destroying) waits for a receive in progress.
class MidiInput {
 public:
  virtual ~MidiInput() = default;
};

class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  virtual Status send(std::span<const uint8_t> message) = 0;
};

class MidiSystem {
 public:
  virtual ~MidiSystem() = default;
  // "ALSA", "JACK", "WinMM"; empty when the system has no MIDI at all.
  virtual std::string name() = 0;
  // Port names as the system lists them now, the program's own ports left out.
  virtual std::vector<std::string> inputs() = 0;
  virtual std::vector<std::string> outputs() = 0;
  virtual Result<std::unique_ptr<MidiInput>> openInput(const std::string& name,
                                                       MidiReceive receive) = 0;
  virtual Result<std::unique_ptr<MidiOutput>> openOutput(const std::string& name) = 0;
  // The program's own input port, named kOwnMidiPort; an error where the system has none.
  virtual Result<std::unique_ptr<MidiInput>> openOwnInput(MidiReceive receive) = 0;
};

inline constexpr const char* kOwnMidiPort = "KR570 Vedad";

// The system's MIDI through RtMidi: on Linux the ALSA sequencer, else JACK when a JACK server
// runs, else nothing (no ports, no error); on Windows WinMM.
std::shared_ptr<MidiSystem> systemMidi();

}  // namespace vedad::platform
