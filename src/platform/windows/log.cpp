#include "platform/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/windows/win.hpp"

namespace vedad::platform {

void logLine(std::string_view text) {
  // The lines are UTF-8; a console shows them right only in that code page.
  static std::once_flag utf8;
  std::call_once(utf8, [] { ::SetConsoleOutputCP(CP_UTF8); });
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  char prefix[32];
  std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = prefix;
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vedad::platform
