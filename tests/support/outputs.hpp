#pragma once
// Starts an output in one go under the caller's lock, for tests whose devices answer at once
// (the program opens without the lock).
#include <optional>
#include <string>

#include "app/output_control.hpp"
#include "dmx/framing.hpp"

namespace vedad::test {

inline Status openNow(Live& live, const OutputOpening& opening) {
  std::optional<Output> superseded;
  Status r = finishStart(live, opening, opening.Open(), superseded);
  if (superseded) (void)stop(*superseded);
  return r;
}

inline Status startNow(Live& live, const std::string& port, const std::string& mode,
                       int universe = kOlaFirstUniverse) {
  auto opening = beginStart(live, port, mode, universe);
  if (!opening) return std::unexpected(opening.error());
  return openNow(live, *opening);
}

// Opens the start the output key queued, if any.
inline Status openQueued(Live& live) {
  auto queued = std::exchange(live.Output.Queued, std::nullopt);
  return queued ? openNow(live, *queued) : Status{};
}

}  // namespace vedad::test
