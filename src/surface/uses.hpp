#pragma once
// PROVISIONAL: what the surfaces need from the output control, until it lands.
#include <string>

#include "core/app.hpp"

namespace vedad {
Face outputKey(const Live& live);
Face outputStatusFace(const std::string& word);
Status outputPress(Live& live, const std::string& action);
}  // namespace vedad
