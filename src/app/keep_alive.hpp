#pragma once
// The dock's keep-alive: a CONNECT report every 8 seconds while the dock is awake.
#include <stop_token>

#include "app/app.hpp"

namespace vedad {

inline constexpr const char* kKeepAlivePrefix = "연결 유지 · ";

// Forever (until stop is requested): sleep 8 s, then keepAliveOnce.
void keepAlive(App& app, std::stop_token stop = {});

// One round: when awake, CONNECT through retryReport(sendDock) under the dock lock; a failure shows
// as "연결 유지 · <error>", a success clears only an error of that kind. Takes the App lock
// only to read awake and to record the outcome, never while writing.
void keepAliveOnce(App& app);

}  // namespace vedad
