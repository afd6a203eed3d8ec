#pragma once
// Putting one DMX frame on the open output in the framing its adapter expects, and shutting an
// output down cleanly. Called with the application lock held (or at start-up before any other
// task runs), so frames never interleave.
#include <array>
#include <cstdint>

#include "base/error.hpp"
#include "dmx/serial.hpp"
#include "engine/engine.hpp"

namespace vedad {

inline constexpr std::size_t kProMessageSize = kFrameSize + 5;

// The DMX USB Pro "Output Only Send DMX Packet" message carrying the frame.
std::array<uint8_t, kProMessageSize> proMessage(const Frame& frame);

// "pro": the whole message in one write, the adapter makes the break. Anything else ("open",
// "qlc"): one break, then the 513 frame bytes in one write. A write that takes fewer bytes
// than given is the error "short write".
Status send(const Output& out, const Frame& frame);

// An all-zero frame, 40 ms for it to reach the fixtures, then the port is closed even when the
// frame failed. Both errors come back together, the frame's first. Nothing open: no error.
Status stop(const Output& out);

}  // namespace vedad
