#pragma once
// The process entry: the command line, the single running instance, start-up and shutdown.
#include <string>
#include <vector>

namespace vedad {

inline constexpr const char* kListenHost = "127.0.0.1";
inline constexpr unsigned short kListenPort = 45120;
inline constexpr const char* kDashboardURL = "http://127.0.0.1:45120/";

// Runs the program with the whole argument list (program name first); returns the exit status.
int runProgram(const std::vector<std::string>& args);

// The show file: TALVIK_DATA when set and not empty, else the user's configuration folder,
// joined with "Talvik/show.json".
std::string showPath();

}  // namespace vedad
