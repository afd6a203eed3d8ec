#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/start.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int status = vedad::runProgram(args);
  // The long-running tasks still use the application record; the process ends around them
  // instead of tearing down what they hold.
  std::fflush(nullptr);
  std::_Exit(status);
}
