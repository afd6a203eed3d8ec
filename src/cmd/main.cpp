#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/start.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int status = vedad::runProgram(args);
  // The long-running tasks end with the process; skipping static destruction keeps them from
  // touching state that is being torn down.
  std::fflush(nullptr);
  std::_Exit(status);
}
