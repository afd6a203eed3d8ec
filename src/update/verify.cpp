#include "update/verify.hpp"

#include "platform/process.hpp"

namespace vedad {

Status verifySetup(const std::string& verifier, const SetupFile& setup, const std::string& version,
                   const std::string& hash, std::chrono::milliseconds time) {
  if (verifier.empty()) return fail("no setup verifier in the installation record");
  auto status = platform::runAndWait(verifier, {},
                                     {{"KR570_SETUP_PATH", setup.Path},
                                      {"KR570_SETUP_VERSION", version},
                                      {"KR570_SETUP_SHA", hash}},
                                     time, setup.Fd);
  if (!status) return std::unexpected(status.error());
  if (*status != 0) return fail(verifier + ": exit status " + std::to_string(*status));
  return {};
}

Verify setupVerification(std::string verifier) {
  return [verifier = std::move(verifier)](const SetupFile& setup, const std::string& version,
                                          const std::string& hash) {
    return verifySetup(verifier, setup, version, hash);
  };
}

}  // namespace vedad
