#pragma once
// MIDI bytes to control events: the running status, 14-bit control pairs, pitch bend, and
// notes and controls as buttons. System messages (exclusive, clock, sensing) are skipped.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vedad {

enum class MidiKind { control, note, bend };

// One physical control of a port: a control change number, a note or a channel's pitch bend.
struct MidiControl {
  MidiKind Kind = MidiKind::control;
  int Channel = 0;  // 0-15
  int Number = 0;   // control or note number; 0 for pitch bend
  bool operator==(const MidiControl&) const = default;
};

// "cc", "note", "bend" and back; unknown words give false.
std::string kindWord(MidiKind kind);
bool readKind(std::string_view word, MidiKind& kind);

struct MidiEvent {
  MidiControl Control;
  int Value = 0;  // 0 to Max
  int Max = 127;  // 127, or 16383 for a 14-bit pair and pitch bend
  // As a button: held down (note on with velocity above 0, a control at 64 or more).
  bool Down() const {
    if (Control.Kind == MidiKind::note) return Value > 0;
    return Control.Kind == MidiKind::control && Max == 127 && Value >= 64;
  }
};

// The value as a whole percentage, the end points exact.
int percentOf(const MidiEvent& event);

// Reads one port's byte stream; a message may arrive split or several in one piece.
class MidiReader {
 public:
  std::vector<MidiEvent> read(std::span<const uint8_t> bytes);

 private:
  void message();
  uint8_t status_ = 0;  // running status; 0 none
  uint8_t data_[2] = {};
  int have_ = 0;
  bool skipping_ = false;  // inside a system exclusive
  // The last control change, so its LSB (number + 32) that follows at once makes a pair.
  int lastChannel_ = -1;
  int lastNumber_ = -1;
  int lastValue_ = 0;
  std::vector<MidiEvent> out_;
};

}  // namespace vedad
