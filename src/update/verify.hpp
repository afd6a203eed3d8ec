#pragma once
// Proving a setup program genuine with the verifier program the installation names.
#include <chrono>
#include <string>

#include "base/error.hpp"
#include "update/stage.hpp"

namespace vedad {

inline constexpr std::chrono::seconds kVerifyTime{15};

// Runs the verifier (an absolute path, started directly) with this program's environment plus
// KR570_SETUP_PATH, KR570_SETUP_VERSION and KR570_SETUP_SHA; exit status 0 within the time
// means genuine. Killed after the time; no verifier, or one that cannot start, fails.
Status verifySetup(const std::string& verifier, const SetupFile& setup, const std::string& version,
                   const std::string& hash, std::chrono::milliseconds time = kVerifyTime);

// verifySetup bound to one verifier, for stageUpdate and launchUpdate.
Verify setupVerification(std::string verifier);

}  // namespace vedad
