// "KR570 Vedad Key.exe": the key command for other button software. A console program gets its
// console window from the system before any of its code runs, so each press would flash one;
// this twin is a GUI program, takes the same "key <action>" arguments and ends with the same
// status, and does nothing else. The program itself stays a console program.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/key_command.hpp"
#include "platform/log.hpp"
#include "platform/tls.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int status = 2;
  if (args.size() > 2 && args[1] == "key") {
    vedad::platform::prepareTls();
    status = vedad::runKey(args[2]);
  } else {
    // Seen only by a caller that keeps the error output.
    vedad::platform::logLine("사용법: \"KR570 Vedad Key.exe\" key <동작>");
  }
  std::fflush(nullptr);
  std::_Exit(status);
}
