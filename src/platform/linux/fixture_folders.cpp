/*
 * Names the system-wide fixture folder and, when HOME is an absolute path, the one beneath it,
 * without checking that they exist.
 */
#include "platform/fixture_folders.hpp"

#include "platform/env.hpp"
#include "platform/files.hpp"

namespace vedad::platform {

std::vector<std::string> fixtureFolders() {
  std::vector<std::string> folders{"/usr/share/qlcplus/fixtures"};
  if (auto home = getEnv("HOME"); home && home->starts_with('/')) {
    folders.push_back(childPath(childPath(*home, ".qlcplus"), "fixtures"));
  }
  return folders;
}

}  // namespace vedad::platform
