#pragma once
// The key command: fires one action word on the running instance, for other button software.
#include <string>

namespace vedad {

inline constexpr const char* kApiURL = "http://127.0.0.1:45120/api";

// Posts the action as a trigger; returns the exit status (0 when the instance accepted it,
// 1 otherwise, with the error logged). Never starts an instance.
int runKey(const std::string& action);

}  // namespace vedad
