#pragma once
// Where QLC+ keeps its fixture definitions on this PC.
#include <string>
#include <vector>

namespace vedad::platform {

// The standard folders of QLC+'s fixture library, the installed one first, then the user's
// own; folders that do not exist are listed too (they hold nothing).
std::vector<std::string> fixtureFolders();

}  // namespace vedad::platform
