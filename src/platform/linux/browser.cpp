/*
 * Opens an address in the first browser found on PATH, falling back to xdg-open. launch picks the
 * program through findOnPath and passes the full path to spawn, which starts it and leaves a
 * detached thread to collect its exit status.
 */
#include "platform/browser.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/env.hpp"

extern char** environ;

namespace vedad::platform {
namespace {

// The full path of an executable on PATH.
std::optional<std::string> findOnPath(const std::string& name) {
  auto path = getEnv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty PATH entry, as in "/bin::/usr/bin", stands for the current folder.
    std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
    candidate += '/';
    candidate += name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

Status spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a;
  // These pointers reach into argv's strings, so argv must not change or go away before
  // posix_spawn returns.
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The browser outlives us: it must not keep our listener (or any connection) open.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A child inherits the caller's signal mask; the empty one lets the browser start with no signal
  // blocked.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &files, &attr, a.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error code directly, so rc goes to strerror rather than errno.
  if (rc != 0) return fail("브라우저 실행 실패: " + program + ": " + std::strerror(rc));
  // Without a wait the ended child would remain a zombie. The thread outlives this call, so it
  // captures pid by value.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace

Status launch(const std::string& address) {
  // The order is the preference. The first name found decides: if starting it fails, that error is
  // returned and no later name is tried.
  for (const char* name : {"microsoft-edge", "google-chrome", "chromium", "chromium-browser"}) {
    if (auto path = findOnPath(name)) return spawn(*path, {"--app=" + address});
  }
  auto opener = findOnPath("xdg-open");
  if (!opener) return fail("브라우저 실행 실패: 브라우저를 찾을 수 없습니다");
  return spawn(*opener, {address});
}

}  // namespace vedad::platform
