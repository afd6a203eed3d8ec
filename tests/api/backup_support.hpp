#pragma once
// What the backup tests share: a show's file text, a file's bytes, a restore request.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/json.hpp"
#include "show/show_json.hpp"

namespace vedad::test {

inline std::string encoded(const Show& s) {
  return showFileText(s);
}

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string restoreBody(const std::string& name, uint64_t rev) {
  return R"({"Op":"restore","Key":")" + name + R"(","Rev":)" + std::to_string(rev) + "}";
}

}  // namespace vedad::test
