#pragma once
// Release version numbers: "a.b.c", each part 0 to 65535 without sign, spaces or leading zeros.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vedad {

// The comparable value a × 65536² + b × 65536 + c, or nothing for an invalid text.
std::optional<uint64_t> versionNumber(std::string_view text);

}  // namespace vedad
