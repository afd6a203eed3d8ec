#include "platform/fixture_folders.hpp"

#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/windows/win.hpp"

#include <shlobj.h>

namespace vedad::platform {
// QLC+'s installer puts the program in C:\QLC+ (QLC+ 5 in C:\QLC+5) unless the user chose
// Program Files, with the library in its Fixtures folder; the user's own definitions are in
// QLC+\Fixtures of the user's profile.
std::vector<std::string> fixtureFolders() {
  std::vector<std::string> folders;
  std::string drive = getEnv("SystemDrive").value_or("C:");
  for (const char* install : {"QLC+", "QLC+5"}) {
    folders.push_back(childPath(childPath(drive + "\\", install), "Fixtures"));
  }
  for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
    if (std::string programs = win::knownFolder(*id); !programs.empty()) {
      folders.push_back(childPath(childPath(programs, "QLC+"), "Fixtures"));
    }
  }
  if (std::string profile = win::knownFolder(FOLDERID_Profile); !profile.empty()) {
    folders.push_back(childPath(childPath(profile, "QLC+"), "Fixtures"));
  }
  return folders;
}

}  // namespace vedad::platform
