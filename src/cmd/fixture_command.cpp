/*
 * Reads one fixture definition and sends its importable modes to standard output, the refused ones
 * to standard error.
 */
#include "cmd/fixture_command.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "base/json.hpp"
#include "fixtures/library.hpp"

namespace vedad {

int runFixture(const std::string& path) {
  auto definition = readDefinitionFile(path);
  if (!definition) {
    std::fputs((definition.error().text() + "\n").c_str(), stderr);
    return 1;
  }
  for (const ModeImport& mode : definition->Modes) {
    // A refused mode does not end the loop or change the status, so 0 can come with no JSON at
    // all.
    if (!mode.Refused.empty()) {
      std::fputs(
          fmt::format("모드 ‘{}’을(를) 가져올 수 없습니다 · {}\n", mode.Name, mode.Refused).c_str(),
          stderr);
      continue;
    }
    std::string line;
    json::Writer w(line);
    json::write(w, mode.Fixture);
    line += "\n";
    std::fputs(line.c_str(), stdout);
  }
  return 0;
}

}  // namespace vedad
