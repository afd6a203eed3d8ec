#pragma once
// Opening the dashboard in a browser application window.
#include <string>

#include "base/error.hpp"

namespace vedad::platform {

// Starts the first of microsoft-edge, google-chrome, chromium, chromium-browser found on the
// search path with the single argument "--app=" + address, else xdg-open with the address.
// Does not wait for it and leaves no zombie behind.
Status launch(const std::string& address);

}  // namespace vedad::platform
