#pragma once
// Time in tests: the bound for a step that must give up in time, and waiting for a condition.
#include <chrono>
#include <thread>

namespace vedad::testing {

// How much later than its limit a step may end on a slow machine (two busy cores under a
// sanitizer, or Wine): enough that load never fails the test, and still far below the wait of
// a step that has no limit at all.
inline constexpr std::chrono::seconds kLateBy{10};

// Whether check() holds within a generous time, asked every 10 ms; it returns as soon as it
// does, so only a failing test waits that long.
template <class Check>
bool eventually(Check&& check, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vedad::testing
