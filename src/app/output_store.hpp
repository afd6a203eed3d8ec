#pragma once
// output.json: the last output that started well, beside show.json. Never read or written
// while the show store has suspended saving. Called with the application lock held.
#include <string>

#include "app/app.hpp"

namespace vedad {

// The file's place: the folder of show.json; empty when saving is suspended.
std::string outputPath(const Live& live);

// Remembers the choice when it differs from the remembered one, queued for writing without the
// lock; a failed write goes to the save error and forgets the choice, so the next start tries
// again.
void rememberOutput(Live& live, const std::string& label, const std::string& mode,
                    int universe = 0);

// Reads the remembered choice once at start-up; an unusable file is ignored.
void loadOutput(Live& live);

}  // namespace vedad
