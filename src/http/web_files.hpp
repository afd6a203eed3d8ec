#pragma once
// The dashboard files built into the program (generated from web/ at build time).
#include <string_view>
#include <vector>

namespace vedad {

struct WebFile {
  std::string_view Path;  // relative to web/, with "/" separators
  std::string_view Data;
};

const std::vector<WebFile>& webFiles();

}  // namespace vedad
