#pragma once
// The dashboard files built into the program (generated from web/ at build time).
#include <string_view>
#include <vector>

namespace vedad {

struct WebFile {
  std::string_view path;  // relative to web/, with "/" separators
  std::string_view data;
};

const std::vector<WebFile>& webFiles();

}  // namespace vedad
