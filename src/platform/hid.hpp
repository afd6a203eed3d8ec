#pragma once
// HID devices: listing the present interfaces, reading input reports, writing output reports.
// The real layer is hidapi (hidraw); tests use the fake of tests/support/hid_fake.hpp.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vedad::platform {

struct HidInterface {
  // What the device identifications are matched against: the path followed by
  // "#vid_%04x&pid_%04x&mi_%02d" of the interface (not lower-cased here).
  std::string Id;
  // What openRead and write take.
  std::string Path;
};

// One interface open for reading, owned by one reader task.
class HidReader {
 public:
  virtual ~HidReader() = default;
  // Blocks until one input report arrives and stores it at the start of buffer, preceded by
  // its report-ID byte (0 for a device without numbered reports). Returns the number of bytes
  // stored; an error when the device has gone.
  virtual Result<std::size_t> read(std::span<uint8_t> buffer) = 0;
};

class HidDevices {
 public:
  virtual ~HidDevices() = default;
  // The present interfaces in the system's order, or the system's failure code.
  virtual std::expected<std::vector<HidInterface>, uint32_t> list() = 0;
  virtual Result<std::unique_ptr<HidReader>> openRead(const std::string& path) = 0;
  // Opens path, writes one output report (its report-ID byte first) in one write and closes
  // again. Returns the number of bytes the system reports written.
  virtual Result<std::size_t> write(const std::string& path, std::span<const uint8_t> report) = 0;
};

// The computer's HID interfaces through hidapi.
std::shared_ptr<HidDevices> hidapiDevices();

// Whether a HID report descriptor declares report IDs (then every report starts with its ID).
bool declaresReportIDs(std::span<const uint8_t> descriptor);

// A computer without HID devices: lists nothing, opens nothing.
std::shared_ptr<HidDevices> noHidDevices();

}  // namespace vedad::platform
