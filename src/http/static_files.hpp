#pragma once
// Finding the dashboard's files among those built into the program.
#include <string_view>

#include "http/web_files.hpp"

namespace vedad {

// The file for a URL path (already percent-decoded): "/" and any path ending in "/" mean its
// index.html; nothing when no such file is built in.
const WebFile* findWebFile(std::string_view urlPath);

// The Content-Type for a file name, by its extension.
std::string_view contentType(std::string_view name);

}  // namespace vedad
