#pragma once
// Fetching one file of the update folder within a size limit.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "update/https_client.hpp"

namespace vedad {

inline constexpr const char* kNeedHTTPS = "HTTPS 배포 주소 필요";
inline constexpr const char* kBadResponse = "업데이트 응답 오류 ({})";
inline constexpr const char* kBadSize = "업데이트 크기 오류";

// Where the body goes, piece by piece; an error stops the fetch and is returned unchanged.
using Sink = std::function<Status(std::string_view piece)>;

// GETs address (https, a host, no user information) and writes its body to sink. Refuses a
// status other than 200 or an announced length over limit before any body byte is read, and an
// empty body or one longer than limit.
Status fetchUpdate(HttpsClient& client, const std::string& address, const Sink& sink,
                   uint64_t limit);

}  // namespace vedad
