#pragma once
// The control surfaces' status shown by the dashboard.
#include <cstdint>
#include <string>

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
  uint32_t previous = 0;  // the pad's button bits of its last report; never serialised
};

}  // namespace vedad
