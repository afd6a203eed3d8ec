#include "surface/midi/message.hpp"

#include <cmath>

namespace vedad {
namespace {

int dataBytes(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

std::string kindWord(MidiKind kind) {
  switch (kind) {
    case MidiKind::note:
      return "note";
    case MidiKind::bend:
      return "bend";
    default:
      return "cc";
  }
}

bool readKind(std::string_view word, MidiKind& kind) {
  if (word == "cc") {
    kind = MidiKind::control;
  } else if (word == "note") {
    kind = MidiKind::note;
  } else if (word == "bend") {
    kind = MidiKind::bend;
  } else {
    return false;
  }
  return true;
}

int percentOf(const MidiEvent& event) {
  if (event.Max <= 0) return 0;
  return static_cast<int>(std::lround(100.0 * event.Value / event.Max));
}

std::vector<MidiEvent> MidiReader::read(std::span<const uint8_t> bytes) {
  out_.clear();
  for (uint8_t b : bytes) {
    if (b >= 0xF8) continue;  // real-time (clock, start, sensing) may come anywhere
    if (b & 0x80) {
      if (b == 0xF0) {
        skipping_ = true;
        status_ = 0;
      } else if (b >= 0xF0) {
        // The end of an exclusive and every other system message end the running status.
        skipping_ = false;
        status_ = 0;
      } else {
        skipping_ = false;
        status_ = b;
      }
      have_ = 0;
      continue;
    }
    if (skipping_ || status_ == 0) continue;
    data_[have_++] = b;
    if (have_ == dataBytes(status_)) {
      message();
      have_ = 0;
    }
  }
  return out_;
}

void MidiReader::message() {
  const int channel = status_ & 0x0F;
  const int a = data_[0];
  const int b = data_[1];
  switch (status_ & 0xF0) {
    case 0x80:
      out_.push_back({{MidiKind::note, channel, a}, 0});
      break;
    case 0x90:
      // A note on with velocity 0 is a note off.
      out_.push_back({{MidiKind::note, channel, a}, b});
      break;
    case 0xB0: {
      const bool pair = a >= 32 && a < 64 && lastChannel_ == channel && lastNumber_ == a - 32;
      if (pair) {
        // The LSB refines the MSB just before it: one 14-bit control under the MSB's number.
        out_.push_back({{MidiKind::control, channel, a - 32}, (lastValue_ << 7) | b, 16383});
        lastNumber_ = -1;
        return;
      }
      out_.push_back({{MidiKind::control, channel, a}, b});
      lastChannel_ = channel;
      lastNumber_ = a < 32 ? a : -1;
      lastValue_ = b;
      return;
    }
    case 0xE0:
      out_.push_back({{MidiKind::bend, channel, 0}, a | (b << 7), 16383});
      break;
    default:
      break;  // program change, pressure: not used
  }
  lastNumber_ = -1;
}

}  // namespace vedad
