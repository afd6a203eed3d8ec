/*
 * Runs the verifier without arguments, handing it the path, version and hash as environment
 * variables and fd as an inherited descriptor. Only exit status 0 passes; an empty verifier, a
 * failed or timed-out run and any other status are errors.
 */
#include "platform/setup_check.hpp"

#include "platform/process.hpp"

namespace vedad::platform {

Status checkSetup(const std::string& verifier, const std::string& path, int fd,
                  const std::string& version, const std::string& hash,
                  std::chrono::milliseconds time) {
  if (verifier.empty()) return fail("no setup verifier in the installation record");
  auto status = runAndWait(
      verifier, {},
      {{"KR570_SETUP_PATH", path}, {"KR570_SETUP_VERSION", version}, {"KR570_SETUP_SHA", hash}},
      time, fd);
  if (!status) return std::unexpected(status.error());
  if (*status != 0) return fail(verifier + ": exit status " + std::to_string(*status));
  return {};
}

}  // namespace vedad::platform
