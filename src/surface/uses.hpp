#pragma once
// PROVISIONAL: what the surfaces need from the engine and the output control.
#include <string>

#include "core/app.hpp"

namespace vedad {
std::string liveFX(Live& live);
Face outputKey(const Live& live);
Face outputStatusFace(const std::string& word);
Status command(Live& live, const std::string& word, Instant now);
Status chooseTarget(Live& live, int target);
Status blackoutGroup(Live& live);
Status restore(Live& live, int target, Instant now);
Status outputPress(Live& live, const std::string& action);
}  // namespace vedad
