#pragma once
// The control surfaces' status shown by the dashboard, and how input reports become presses.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "base/error.hpp"

namespace vedad {

struct Input {
  bool Dock = false;
  bool Pad = false;
  std::string Raw;
  int64_t Reports = 0;
  int64_t Draws = 0;
  int64_t ImageWriteErrors = 0;
  uint8_t Mask = 0;
  std::string Last;
  int64_t At = 0;
  std::string Error;
  uint32_t Previous = 0;  // the pad's button bits of its last report; never serialised
};

// The key indices of one input report (the report-ID byte already dropped): 0-14 dock tiles,
// 15-46 pad buttons. dock selects the device; single is the 293S single-report format (the
// show's StandardDock off). For the pad this keeps the mask and the held buttons, so a button
// counts once while it is held.
std::vector<int> decode(Input& input, bool dock, std::span<const uint8_t> bytes, bool single);

boost::json::value toJSON(const Input& input);

}  // namespace vedad
