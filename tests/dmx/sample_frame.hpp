#pragma once
// The frame the framing tests send, and its channels as bytes.
#include <cstdint>
#include <vector>

#include "dmx/framing.hpp"

namespace vedad::testing {

using Bytes = std::vector<uint8_t>;

// A frame with a few channels set, edges included.
inline Frame sample() {
  Frame f{};
  f[1] = 0xFF;
  f[2] = 0x7E;  // the Pro start byte inside the data is sent as it is
  f[37] = 0x0A;
  f[512] = 0xE7;
  return f;
}

inline Bytes raw(const Frame& f) {
  return Bytes(f.begin(), f.end());
}

}  // namespace vedad::testing
