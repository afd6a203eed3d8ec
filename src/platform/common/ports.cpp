// Port listing and HID descriptor rules, the same on every operating system.
#include <algorithm>

#include "platform/hid.hpp"
#include "platform/serial_port.hpp"

namespace vedad::platform {

std::vector<std::string> sortPorts(std::vector<std::string> names, bool comOnly) {
  if (comOnly) {
    std::erase_if(names, [](const std::string& n) { return !n.starts_with("COM"); });
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool declaresReportIDs(std::span<const uint8_t> descriptor) {
  for (std::size_t i = 0; i < descriptor.size();) {
    uint8_t prefix = descriptor[i];
    if (prefix == 0xFE) {  // long item: data size, tag, data
      if (i + 1 >= descriptor.size()) break;
      i += 3 + descriptor[i + 1];
      continue;
    }
    std::size_t size = prefix & 0x03;
    if (size == 3) size = 4;
    if ((prefix & 0xFC) == 0x84) return true;  // the global item Report ID
    i += 1 + size;
  }
  return false;
}

}  // namespace vedad::platform
