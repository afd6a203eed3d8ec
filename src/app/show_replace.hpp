#pragma once
// The "config" request: the dashboard replaces the whole show. Only the live state the change
// makes stale is reset, so a colour edit does not stop the rest of the rig.
#include <cstdint>
#include <optional>

#include "app/app.hpp"
#include "base/error.hpp"

namespace vedad {

// How a replacement backs up the show it replaces: an edit only when it drops the patch, a
// scene or a cue (at most once every kGuardEvery); a restore always, so it can be undone.
// An import is an edit of the whole show from a file; the difference shows only in its backup.
enum class Replacing { edit, import, restore };

// Runs with the lock held. Every check comes before the first change, so a refused show
// changes nothing. rev is the revision the show was built on.
Status replaceShow(Live& live, const std::optional<Show>& config, uint64_t rev, Instant now,
                   Replacing kind = Replacing::edit);

}  // namespace vedad
