#pragma once
// What to tell the user when the system refuses to open a device.
#include <string>

namespace vedad::platform {

enum class DeviceKind { serial, hid };

// The system's text; when the open was refused (EACCES, EPERM), followed by one sentence that
// names the fix: the package's device rule, or for a build from source the rule file (and for
// serial ports the dialout group).
std::string openFailureText(std::string systemText, int code, DeviceKind kind);

}  // namespace vedad::platform
