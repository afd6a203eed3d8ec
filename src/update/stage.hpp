#pragma once
// Staging a release: the manifest and the setup program of the update folder are fetched, the
// program is proved genuine and only then given its final name beside a copy of the manifest.
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "update/https_client.hpp"

namespace vedad {

inline constexpr const char* kManifestName = "latest.json";
inline constexpr const char* kSetupName = "KR570-Vedad-Setup-x64.exe";
inline constexpr uint64_t kMaxSetup = 64ull << 20;
inline constexpr const char* kChecksumMismatch = "업데이트 체크섬 불일치";

// A setup program to verify: the path the verifier opens, and the descriptor that path names
// when it is one the verifier must inherit (-1 for a plain path).
struct SetupFile {
  std::string Path;
  int Fd = -1;
};

// Proves a setup program genuine for the version and hash; no error means genuine.
using Verify = std::function<Status(const SetupFile& setup, const std::string& version,
                                    const std::string& hash)>;

// Stages the latest release of the update folder at base into the local folder. Returns the
// staged version, empty when the folder offers nothing newer than installed (then the local
// folder is not touched). A staged release with the same manifest is reused without a second
// download. Never leaves a temporary download behind.
Result<std::string> stageUpdate(HttpsClient& client, const std::string& base,
                                const std::string& folder, const std::string& installed,
                                const Verify& verify);

// The folder address with every final "/" replaced by exactly one.
std::string folderAddress(std::string base);

}  // namespace vedad
