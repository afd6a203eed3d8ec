/*
 * Passes the setup program's path and Fd to the platform's check, directly or through a callable
 * that owns its copy of the verifier path and uses the default time limit.
 */
#include "update/verify.hpp"

#include "platform/setup_check.hpp"

namespace vedad {

Status verifySetup(const std::string& verifier, const SetupFile& setup, const std::string& version,
                   const std::string& hash, std::chrono::milliseconds time) {
  return platform::checkSetup(verifier, setup.Path, setup.Fd, version, hash, time);
}

Verify setupVerification(std::string verifier) {
  return [verifier = std::move(verifier)](const SetupFile& setup, const std::string& version,
                                          const std::string& hash) {
    return verifySetup(verifier, setup, version, hash);
  };
}

}  // namespace vedad
