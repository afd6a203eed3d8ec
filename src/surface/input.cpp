#include "surface/input.hpp"

#include <boost/json/object.hpp>

namespace vedad {
namespace {

constexpr std::size_t kDockReport = 11;
constexpr std::size_t kPadReport = 7;

bool dockFrame(std::span<const uint8_t> b) {
  return b.size() >= kDockReport && b[0] == 'A' && b[1] == 'C' && b[2] == 'K' && b[5] == 'O' &&
         b[6] == 'K';
}

}  // namespace

std::vector<int> decode(Input& input, bool dock, std::span<const uint8_t> bytes, bool single) {
  if (dock) {
    if (!dockFrame(bytes)) return {};
    const int key = bytes[9];
    const int state = bytes[10];
    if (key < 1 || key > 15) return {};
    if (!single) {
      // Standard format: the press report counts, its release report does not.
      if (state != 1) return {};
      return {key - 1};
    }
    // The 293S numbers its keys by column from the right; it sends one report per press.
    if (state != 0) return {};
    const int b = key - 1;
    return {5 * (b % 3) + 4 - b / 3};
  }

  if (bytes.size() < kPadReport) return {};
  input.Mask = bytes[4];
  uint32_t bits = 0;
  for (unsigned c = 0; c < 8; ++c) {
    if ((input.Mask & (1u << c)) == 0) continue;  // an absent channel counts as released
    uint32_t nibble = (bytes[c / 2] >> (c % 2 == 1 ? 4 : 0)) & 0x0f;
    bits |= nibble << (4 * c);
  }
  const uint32_t pressed = bits & ~input.Previous;
  input.Previous = bits;
  std::vector<int> keys;
  for (int b = 0; b < 32; ++b) {
    if (pressed & (1u << b)) keys.push_back(15 + b);
  }
  return keys;
}

boost::json::value toJSON(const Input& in) {
  return boost::json::object{{"Dock", in.Dock},   {"Pad", in.Pad},
                             {"Raw", in.Raw},     {"Reports", in.Reports},
                             {"Draws", in.Draws}, {"ImageWriteErrors", in.ImageWriteErrors},
                             {"Mask", in.Mask},   {"Last", in.Last},
                             {"At", in.At},       {"Error", in.Error}};
}

}  // namespace vedad
