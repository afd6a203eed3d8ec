/*
 * Reads environment variables and derives the user's configuration and cache folders from them.
 */
#include "platform/env.hpp"

#include <cstdlib>

namespace vedad::platform {

std::optional<std::string> getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // A variable set to empty text is returned as an empty string, not as nothing.
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string userConfigDir() {
  // A relative XDG path is passed over like an unset one: with HOME=/home/u the result is then
  // /home/u/.config.
  if (auto xdg = getEnv("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg;
  if (auto home = getEnv("HOME"); home && !home->empty()) return *home + "/.config";
  return "";
}

std::string userCacheDir() {
  if (auto xdg = getEnv("XDG_CACHE_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg;
  if (auto home = getEnv("HOME"); home && !home->empty()) return *home + "/.cache";
  return "";
}

}  // namespace vedad::platform
