#pragma once
// A serial port that records what it is asked to do and fails on request.
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "dmx/serial.hpp"

namespace vedad::testing {

class FakeSerial : public Serial {
 public:
  struct Call {
    std::string what;  // "break", "write" or "close"
    std::vector<uint8_t> bytes;
  };
  std::vector<Call> calls;
  std::optional<std::string> breakError, writeError, closeError;
  std::size_t shortBy = 0;  // the write takes that many bytes fewer than given
  bool stuck = false;       // what was written never leaves the driver

  Status sendBreak() override {
    calls.push_back({"break", {}});
    if (breakError) return fail(*breakError);
    return {};
  }
  Status close() override {
    calls.push_back({"close", {}});
    if (closeError) return fail(*closeError);
    return {};
  }
  Result<bool> drain(std::chrono::milliseconds) override { return !stuck; }
  Result<std::size_t> write(std::span<const uint8_t> bytes) override {
    calls.push_back({"write", {bytes.begin(), bytes.end()}});
    if (writeError) return std::unexpected(Error(*writeError));
    return bytes.size() - std::min(shortBy, bytes.size());
  }

  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.what);
    return out;
  }
  std::vector<std::vector<uint8_t>> writes() const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : calls)
      if (c.what == "write") out.push_back(c.bytes);
    return out;
  }
};

}  // namespace vedad::testing
