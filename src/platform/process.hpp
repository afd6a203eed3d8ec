#pragma once
// Other programs: the updater's verifier (run and waited for) and the setup program (started
// from an open descriptor without waiting).
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace vedad::platform {

// The running program's own path; empty when it cannot be determined.
std::string executablePath();

// The program's file name in its installation folder.
extern const char* const kProgramFile;

// A file opened for reading, closed when this goes away.
class Descriptor {
 public:
  static Result<Descriptor> openRead(const std::string& path);
  Descriptor(Descriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  ~Descriptor();
  int fd() const { return fd_; }
  // The path by which another program opens this same file, whatever happens to its name.
  std::string procPath() const;

 private:
  Descriptor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;  // as it was opened
};

using Variables = std::vector<std::pair<std::string, std::string>>;

// Runs program (an absolute path; no shell, no search path) with args, this program's
// environment plus vars (which replace inherited ones of the same name), and inheriting only the
// standard streams and inherit (when it is not -1). Waits at most timeout, then kills the
// program and everything it started. Returns the exit status; a program that cannot start, is
// killed or times out is an error.
Result<int> runAndWait(const std::string& program, const std::vector<std::string>& args,
                       const Variables& vars, std::chrono::milliseconds timeout, int inherit = -1);

// Starts the program file open at program (so exactly that file runs, whatever happened to its
// name) with the name and args as its argument list, in the working folder dir, without waiting
// for it. It inherits this program's environment and standard streams and nothing else.
Status startDetached(const Descriptor& program, const std::string& name,
                     const std::vector<std::string>& args, const std::string& dir);

}  // namespace vedad::platform
