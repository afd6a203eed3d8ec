/*
 * Packs a three-part version text into one number that sorts as the versions do.
 */
#include "update/version.hpp"

namespace vedad {

std::optional<uint64_t> versionNumber(std::string_view text) {
  uint64_t value = 0;
  int parts = 0;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = text.find('.', pos);
    std::string_view part = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    // Five digits at most, so n cannot overflow before the range check.
    if (part.empty() || part.size() > 5 || (part.size() > 1 && part[0] == '0')) return {};
    uint64_t n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return {};
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > 65535) return {};
    // "1.2.3" gives 1, then 65538, then 4295098371.
    value = value * 65536 + n;
    if (++parts > 3) return {};
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  if (parts != 3) return {};
  return value;
}

}  // namespace vedad
