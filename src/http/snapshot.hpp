#pragma once
// The snapshot every API call returns: the live state as the dashboard shows it.
#include <string>

#include "app/app.hpp"

namespace vedad {

// Encodes the state for the instant now, with the lock held (the show is encoded straight
// from the live record). withShow false writes "Config" as null.
std::string encodeState(Live& live, bool withShow, Instant now);

}  // namespace vedad
