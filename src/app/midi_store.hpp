#pragma once
// midi.json beside output.json: the bindings and the ports switched off, written the same
// safe way; and the user's own controller profiles in the "midi-profiles" folder beside it.
// Called with the application lock held.
#include <string>

#include "app/app.hpp"

namespace vedad {

inline constexpr const char* kMidiLoadMessage =
    "MIDI 설정 파일(midi.json)을 읽을 수 없어 MIDI 연결 없이 시작했습니다. 원래 파일은 "
    "midi.json.broken 으로 남겨 두었습니다";

// Empty when saving is suspended.
std::string midiPath(const Live& live);

// Reads midi.json and the user profiles once at start-up; a broken file leaves no bindings,
// is kept as midi.json.broken and is named in the MIDI error.
void loadMidi(Live& live);

// Queues the bindings and ports for writing without the lock; a failure goes to the MIDI
// error.
void saveMidi(Live& live);

}  // namespace vedad
