#pragma once
// Proving a setup program genuine the way the operating system can.
#include <chrono>
#include <string>

#include "base/error.hpp"

namespace vedad::platform {

// Checks the setup program at path (open at fd, which the check may read) against the version
// and the SHA-256 hash. On Windows the system's PowerShell checks its Authenticode signature,
// signer, product name, version and hash, and verifier is unused; elsewhere verifier (the
// installation record's program, an absolute path) decides by its exit status. The check runs
// with this program's environment plus KR570_SETUP_PATH, KR570_SETUP_VERSION and KR570_SETUP_SHA
// and is killed after time.
Status checkSetup(const std::string& verifier, const std::string& path, int fd,
                  const std::string& version, const std::string& hash,
                  std::chrono::milliseconds time);

}  // namespace vedad::platform
