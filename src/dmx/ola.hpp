#pragma once
// The OLA output: each frame's 512 channels streamed to one universe of a local olad, which
// carries it on to Art-Net, sACN or a USB interface. It is a `serial`, so the framing and the
// output control drive it like a port. olad drops frames for a universe without an output port
// in silence, so whether one is patched is asked separately.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"

namespace vedad {

class Serial;
using SerialPtr = std::shared_ptr<Serial>;

inline constexpr uint16_t kOlaPort = 9010;  // olad's RPC port on 127.0.0.1
inline constexpr int kOlaFirstUniverse = 1;
inline constexpr int kOlaLastUniverse = 32767;

// The label of an OLA output: "OLA 7".
inline std::string olaLabel(int universe) {
  return "OLA " + std::to_string(universe);
}

// False in a build without OLA's client library; then opening always fails.
bool olaBuilt();

struct OlaOpened {
  SerialPtr Port;
  bool Patched = false;  // an output port of olad carries the universe
};

// Asks olad (2 s at most) whether the universe has an output port, then opens the stream.
// No answer fails with a message naming olad, and nothing stays open.
Result<OlaOpened> openOla(uint16_t rpcPort, int universe);

// Whether the universe has an output port in olad; no answer within 2 s is an error.
Result<bool> olaPatched(uint16_t rpcPort, int universe);

// How the output control reaches olad, so tests can stand in for it.
struct OlaDevices {
  std::function<Result<OlaOpened>(int universe)> Open;
  std::function<Result<bool>(int universe)> Patched;
};

OlaDevices olaDevices(uint16_t rpcPort = kOlaPort);

}  // namespace vedad
