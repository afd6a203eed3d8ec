#pragma once
// Starting programs the Windows way, for this folder's implementations and their tests.
#include <chrono>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/windows/win.hpp"

namespace vedad::platform::win {

struct Launch {
  std::string Program;  // the file that runs
  std::string Name;     // its name in the command line; Program when empty
  std::vector<std::string> Args;
  Variables Vars;            // added to this program's environment, replacing the same names
  std::string Dir;           // the working folder; this program's when empty
  HANDLE Inherit = nullptr;  // the one handle the program inherits besides the standard streams
  HANDLE Output = nullptr;   // its standard output; this program's when null
  bool Hidden = false;       // no window
  bool Detached = false;     // outside this program's job and group, not waited for
  bool Capture = false;      // runAndWait collects the standard output
};

struct Started {
  Handle Process;
  Handle Job;  // what ends the program and everything it started; none when detached
};

// Starts the program suspended in a new job (unless detached), then lets it run.
Result<Started> start(const Launch& launch);

inline constexpr std::size_t kMaxOutput = 65536;

struct Finished {
  int Status = 0;
  std::string Output;  // the first 64 KiB of the standard output when captured
};

// Runs the program and waits at most timeout, then ends its job; a program that cannot start,
// or that is ended, is an error.
Result<Finished> runAndWait(Launch launch, std::chrono::milliseconds timeout);

// A path with a drive letter and a separator, or a UNC path.
bool absolutePath(const std::string& path);

}  // namespace vedad::platform::win
