#pragma once
// The music tempo: the listening task that runs the beat tracker on the chosen audio input and
// hands each beat to the engine, its operations, and music.json, the input choice beside
// output.json.
#include <stop_token>
#include <string>

#include "app/app.hpp"
#include "platform/audio_input.hpp"

namespace vedad {

// Listens for as long as the program runs. The samples and the tracker stay on this task; the
// lock is taken once a beat (and four times a second to see the operator's choices). An input
// that fails or goes away is reported and opened again until it is back.
// Ends when stop is requested (the tests'; the program's task runs until the process ends).
void listenToMusic(App& app, platform::AudioInputs& inputs, std::stop_token stop = {});

// The dialog's operations: "on", "off", "double", "half", "lock", "unlock", "scan".
Status musicCommand(Live& live, const std::string& word);

// Chooses the input (empty name: the default) and whether a pair is mixed; kept in music.json.
Status chooseMusicInput(Live& live, const std::string& device, const std::string& channels);

// Reads music.json once at start-up; an unusable file is ignored.
void loadMusic(Live& live);

}  // namespace vedad
