#pragma once
// The release manifest "latest.json": {"version": "a.b.c", "sha256": "<64 hex digits>"}.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vedad {

inline constexpr std::size_t kMaxManifest = 4096;
inline constexpr const char* kBadManifest = "잘못된 배포 정보";
inline constexpr const char* kBadVersionOrHash = "버전 또는 체크섬 오류";

struct Release {
  std::string Version;
  std::string SHA256;
};

// The manifest's release when it is newer than the installed version; both texts empty when it
// is not. Keys match without regard to case; other keys are ignored.
Result<Release> parseRelease(std::string_view manifest, std::string_view installed);

}  // namespace vedad
