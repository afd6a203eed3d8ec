#pragma once
// The tempo command: the beat tracker over a WAV file, one JSON line per second of audio.
#include <cstdio>
#include <string>

namespace vedad {

// Prints {"t","bpm","confidence","beats"} lines to out; returns the exit status (1, with the
// reason on the standard error, for a file it cannot read).
int runTempo(const std::string& path, std::FILE* out);

}  // namespace vedad
