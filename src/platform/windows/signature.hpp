#pragma once
// The PowerShell check of a setup program's signature, in parts its tests can reach.
#include <chrono>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vedad::platform::win {

// The verification script, comparing the signer certificate's SHA-256 with pin.
std::string signatureScript(std::string_view pin);

// The system's Windows PowerShell: never one found on the search path.
Result<std::string> systemPowerShell();

// Runs interpreter with "-NoProfile -NonInteractive -Command" and the script, hidden, with the
// three KR570_SETUP_ variables, for at most time. Genuine only with exit code 0 and the
// script's answer as the last line of its output.
Status runSignatureCheck(const std::string& interpreter, const std::string& path,
                         const std::string& version, const std::string& hash,
                         std::chrono::milliseconds time);

// Whether the output's last line is "KR570-GENUINE " followed by the hash (either case).
bool genuineAnswer(std::string_view output, std::string_view hash);

}  // namespace vedad::platform::win
