#include <string>
#include <vector>

#include "cmd/start.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return vedad::runProgram(args);
}
