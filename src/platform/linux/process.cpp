/*
 * Starts other programs with fork and exec, either waiting for their exit status under a time
 * limit or leaving them to run on their own. Both ways build the argument and environment arrays
 * first and then fork with a close-on-exec pipe in hand. A failed exec sends its errno through
 * that pipe, and the parent collects the outcome with execError. The parent has to close its own
 * write end before that read, because otherwise end of file would not arrive.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>

extern char** environ;

namespace vedad::platform {
namespace {

Error systemError(const std::string& op, const std::string& what, int code) {
  return Error(op + " " + what + ": " + std::strerror(code));
}

// Everything the child needs is built before fork: after it only async-signal-safe calls run.
struct Argv {
  std::vector<std::string> Strings;
  // These point into the characters of Strings, which must therefore stay unchanged after
  // construction. Moving an Argv keeps them valid; a copy's pointers would still lead to the
  // source's strings.
  std::vector<char*> Pointers;
  explicit Argv(std::vector<std::string> s) : Strings(std::move(s)) {
    for (auto& x : Strings) Pointers.push_back(x.data());
    Pointers.push_back(nullptr);
  }
  char** get() { return Pointers.data(); }
};

// Merges this process's environment with vars in first-seen order. The first of several inherited
// entries with one name wins, but the last of several in vars. Inherited A=1, B=2 with vars A=3,
// C=4 gives A=3, B=2, C=4.
Argv environment(const Variables& vars) {
  std::map<std::string, std::string> merged;
  std::vector<std::string> order;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (merged.emplace(name, entry).second) order.push_back(name);
  }
  for (const auto& [name, value] : vars) {
    if (!merged.contains(name)) order.push_back(name);
    merged[name] = name + "=" + value;
  }
  std::vector<std::string> out;
  for (const auto& name : order) out.push_back(merged[name]);
  return Argv(std::move(out));
}

// Marks every descriptor from 3 up to close on exec, except keep, which the program inherits.
void closeOthersOnExec(int keep) {
  // Descriptors are marked rather than closed, so the report pipe still works when the exec fails.
  // If the call is refused, the loop marks them one by one, up to 65535 at most.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    long max = ::sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = 3; fd < max; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // This has to come last, since the sweep above marks keep as well.
  if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
}

// The program starts with no signal blocked: this one blocks its stop signals in every thread.
void unblockSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Reports a failed exec through the pipe (closed on a successful exec) and ends the child.
[[noreturn]] void childFailed(int report) {
  int code = errno;
  (void)!::write(report, &code, sizeof code);
  ::_exit(127);
}

// The exec error the child reported, or 0 when the exec succeeded.
int execError(int report) {
  int code = 0;
  ssize_t n;
  do {
    n = ::read(report, &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  ::close(report);
  // A successful exec closes the write end, so the read returns 0 bytes and the result is 0.
  return n == static_cast<ssize_t>(sizeof code) ? code : 0;
}

}  // namespace

const char* const kProgramFile = "kr570-vedad";

std::string executablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

Result<Descriptor> Descriptor::openRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(systemError("open", path, errno));
  return Descriptor(fd, path);
}

// The number is resolved in whichever process opens the path, so it works only where this
// descriptor was inherited under the same number.
std::string Descriptor::procPath() const {
  return "/dev/fd/" + std::to_string(fd_);
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Result<int> runAndWait(const std::string& program, const std::vector<std::string>& args,
                       const Variables& vars, std::chrono::milliseconds timeout, int inherit) {
  // execve would resolve a relative path against the current working folder, so one is refused
  // before anything is forked.
  if (!std::filesystem::path(program).is_absolute()) {
    return fail("start " + program + ": not an absolute path");
  }
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  Argv argv(std::move(all));
  Argv envp = environment(vars);

  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return std::unexpected(systemError("pipe", program, errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int code = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return std::unexpected(systemError("start", program, code));
  }
  if (pid == 0) {
    // Its own process group, so a time-out ends whatever it started too.
    ::setpgid(0, 0);
    ::close(pipefd[0]);
    closeOthersOnExec(inherit);
    unblockSignals();
    ::execve(argv.get()[0], argv.get(), envp.get());
    childFailed(pipefd[1]);
  }
  ::setpgid(pid, pid);
  ::close(pipefd[1]);
  // Blocks until the child has run exec or reported its errno, so the timeout below starts
  // counting only after that.
  int started = execError(pipefd[0]);

  int status = 0;
  if (started == 0) {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // A pidfd turns readable when its process ends, which lets poll wait with a limit and leaves
    // the exit status for waitpid.
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      int n;
      do {
        // poll takes an int, so a longer timeout is cut to INT_MAX milliseconds, about 24.8 days.
        n = ::poll(&p, 1, static_cast<int>(std::min<long long>(timeout.count(), INT_MAX)));
      } while (n < 0 && errno == EINTR);
      ::close(pidfd);
      // Zero means the time ran out. The negative pid signals the whole process group; parent and
      // child both call setpgid, so the group exists whichever of them runs first.
      if (n == 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return fail(program + ": killed after " + std::to_string(timeout.count()) + " ms");
      }
    }
  }
  // A child whose exec failed is reaped here too, before its start error is returned, so it does
  // not stay behind as a zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (started != 0) return std::unexpected(systemError("start", program, started));
  if (WIFSIGNALED(status)) return fail(program + ": signal " + std::to_string(WTERMSIG(status)));
  return WEXITSTATUS(status);
}

Status startDetached(const Descriptor& program, const std::string& name,
                     const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> all{name};
  all.insert(all.end(), args.begin(), args.end());
  Argv argv(std::move(all));
  Argv envp = environment({});
  int fd = program.fd();

  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return std::unexpected(systemError("pipe", dir, errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int code = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return std::unexpected(systemError("start", dir, code));
  }
  if (pid == 0) {
    ::close(pipefd[0]);
    // A second fork leaves the program to init, so nobody has to wait for it.
    pid_t grandchild = ::fork();
    // A failed second fork travels through the same pipe as an exec error, since the parent does
    // not look at this child's exit status.
    if (grandchild < 0) childFailed(pipefd[1]);
    if (grandchild > 0) ::_exit(0);
    ::setsid();
    // A script's interpreter reads it through the descriptor, so that one stays open.
    closeOthersOnExec(fd);
    unblockSignals();
    // Done in the grandchild, so the caller's own working folder stays as it is.
    if (::chdir(dir.c_str()) != 0) childFailed(pipefd[1]);
    ::syscall(SYS_execveat, fd, "", argv.get(), envp.get(), AT_EMPTY_PATH);
    childFailed(pipefd[1]);
  }
  ::close(pipefd[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The middle child is gone by now, so this read ends when the grandchild runs exec or reports an
  // error.
  int code = execError(pipefd[0]);
  if (code != 0) return std::unexpected(systemError("start", "setup program", code));
  return {};
}

}  // namespace vedad::platform
