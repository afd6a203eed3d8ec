/*
 * Joins timestamp, text and newline into one string first, so that a line goes to standard error
 * in a single fwrite, and then flushes it.
 */
#include "platform/log.hpp"

#include <cstdio>
#include <ctime>
#include <string>

namespace vedad::platform {

void logLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = prefix;
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vedad::platform
