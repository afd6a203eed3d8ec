#pragma once
// The QLC+ bridge: the show's channels set one by one in QLC+'s Simple Desk over its websocket
// interface. It is a `serial`, so the framing and the output control drive it like a port.
// Opened, written and closed with the application lock held; its own reader task runs beside.
#include <array>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "dmx/serial.hpp"
#include "engine/engine.hpp"
#include "show/show.hpp"

namespace vedad {

// Index = frame index: true for every channel a fixture occupies, its "-" letters included.
std::array<bool, kFrameSize> usedChannels(const std::vector<Fixture>& fixtures);

// Connects to address ("ws://host:port/path") and waits for QLC+ to answer a probe; the patch
// fixes which channels the bridge sends. Takes up to 2 s to connect and 2 s for the answer.
Result<SerialPtr> openQLC(const std::string& address, const std::vector<Fixture>& fixtures);

}  // namespace vedad
