#pragma once
// Environment variables and the user's folders.
#include <optional>
#include <string>

namespace vedad::platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> getEnv(const std::string& name);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config. Empty when neither can be determined.
std::string userConfigDir();

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache.
// Empty when neither can be determined.
std::string userCacheDir();

}  // namespace vedad::platform
