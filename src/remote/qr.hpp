#pragma once
// The pairing link as a QR code, drawn as SVG from the modules libqrencode computes.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vedad {

Result<std::string> qrSvg(std::string_view text);

}  // namespace vedad
