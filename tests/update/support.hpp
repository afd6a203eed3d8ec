/*
 * Writes, reads and lists files for the updater's tests, with missing files and folders mostly
 * showing up as empty results instead of errors.
 */
#pragma once
// Small file helpers for the updater's tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vedad::test {

inline void writeText(const std::string& path, const std::string& text, bool executable = false) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary and closes at the end of this line. The text is thus written out
  // before a script is run, and Linux refuses to execute a file still open for writing.
  std::ofstream(path, std::ios::binary) << text;
  if (executable) std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

inline std::string readText(const std::string& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) {
  return std::filesystem::exists(path);
}

// The names in a folder, sorted; empty when it does not exist.
inline std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // With ec passed, a missing folder gives an iterator already at its end instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vedad::test
