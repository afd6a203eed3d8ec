#pragma once
// Starts a helper program of a test (a daemon, a player): its input from /dev/null, its output
// and errors into one log ("/dev/null" drops them). POSIX only.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vedad::testing {

// posix_spawnp's result (0 when it started); pid is the helper's.
inline int spawnLogged(pid_t& pid, std::vector<std::string> args, const std::string& log,
                       bool append = false) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(),
                                   O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) pid = -1;
  return rc;
}

}  // namespace vedad::testing
