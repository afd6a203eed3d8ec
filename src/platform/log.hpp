#pragma once
#include <string_view>

namespace vedad::platform {

// One line on standard error, prefixed with the local "YYYY/MM/DD HH:MM:SS ".
void logLine(std::string_view text);

}  // namespace vedad::platform
