#pragma once
// The checking task's loop and the status texts it leaves for the dashboard.
#include <chrono>
#include <functional>
#include <string>

#include "app/app.hpp"
#include "base/error.hpp"

namespace vedad {

inline constexpr const char* kStatusWaiting = "자동 업데이트 배포 주소 대기";
inline constexpr const char* kStatusChecking = "자동 업데이트 확인 중";
inline constexpr const char* kStatusCurrent = "최신 버전 · 6시간마다 자동 확인";
inline constexpr const char* kStatusStaged = " 다운로드 완료 · 다음 실행 시 자동 설치";
inline constexpr const char* kStatusFailed = "업데이트 확인 또는 검증 실패 · 6시간 후 재시도";

inline constexpr std::chrono::hours kCheckInterval{6};

// The status after one check: its error, the version it staged, or nothing newer.
std::string statusAfter(const Result<std::string>& staged);

// One check; returns what stageUpdate returned.
using CheckOnce = std::function<Result<std::string>()>;
// Waits for the duration; false ends the loop (only tests stop it).
using Sleep = std::function<bool(std::chrono::nanoseconds)>;

// Checks at once, records the outcome under the lock, waits kCheckInterval after the check
// ended, and again, until sleep returns false. The lock is held only to write the status.
void runChecks(App& app, const CheckOnce& check, const Sleep& sleep);

}  // namespace vedad
