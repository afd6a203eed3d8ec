#pragma once
// The signature every phone request carries: an HMAC-SHA256, keyed with the device's secret,
// over the method, the target, a counter that only goes up, and the body.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vedad {

// The text that is signed: method, target, counter and body, joined by newlines.
std::string signedText(std::string_view method, std::string_view target, uint64_t counter,
                       std::string_view body);

// The HMAC-SHA256 of text under key, in lower-case hexadecimal.
std::string macHex(std::string_view key, std::string_view text);

// Whether two MACs are equal, in a time that does not depend on where they differ.
bool sameMac(std::string_view a, std::string_view b);

// bytes random bytes from the system's random source, in lower-case hexadecimal.
Result<std::string> randomHex(std::size_t bytes);

}  // namespace vedad
