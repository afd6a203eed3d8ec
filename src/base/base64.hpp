#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), as JSON carries byte strings.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vedad {

// Refuses text that is not padded standard Base64.
Result<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

}  // namespace vedad
