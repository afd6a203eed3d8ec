#pragma once
// The byte sink every DMX output is driven through: a serial port, the QLC+ bridge or OLA.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "dmx/ola.hpp"

namespace vedad {

class Serial {
 public:
  virtual ~Serial() = default;
  // A DMX break and mark-after-break on the line, ahead of the next frame.
  virtual Status sendBreak() = 0;
  // Releases the output.
  virtual Status close() = 0;
  // Sends the bytes; returns how many the output accepted.
  virtual Result<std::size_t> write(std::span<const uint8_t> bytes) = 0;
  // Waits until the bytes written so far have left the driver, at most limit; false when they
  // have not by then. An output without a queue of its own is always drained.
  virtual Result<bool> drain(std::chrono::milliseconds limit) {
    (void)limit;
    return true;
  }
};

using SerialPtr = std::shared_ptr<Serial>;
using ScanPorts = std::function<std::vector<std::string>()>;
using OpenUSB = std::function<Result<SerialPtr>(const std::string& port, const std::string& mode)>;

inline constexpr const char* kQLCAddress = "ws://127.0.0.1:9999/qlcplusWS";

// How the output control reaches the devices; fixed when the application record is made.
struct OutputDevices {
  ScanPorts Scan;                 // lists serial ports
  OpenUSB Open;                   // opens a port for DMX
  std::string Qlc = kQLCAddress;  // the QLC+ websocket address
  OlaDevices Ola;                 // olad
};

// The open output: its byte sink (shared by copies, owned by App) and its mode.
struct Output {
  SerialPtr Port;
  std::string Mode;  // "open", "pro", "qlc" or "ola"
};

// The remembered output, as in output.json.
struct OutputChoice {
  std::string Port;  // port name, "QLC+", or "OLA" and the universe
  std::string Mode;
  int Universe = 0;  // the OLA universe; 0 for the other modes
  bool operator==(const OutputChoice&) const = default;
};

}  // namespace vedad
