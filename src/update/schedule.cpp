/*
 * Loops over check, status and sleep; a failed check only changes the status text, and the next
 * round tries again.
 */
#include "update/schedule.hpp"

namespace vedad {

std::string statusAfter(const Result<std::string>& staged) {
  if (!staged) return kStatusFailed;
  if (!staged->empty()) return *staged + kStatusStaged;
  return kStatusCurrent;
}

void runChecks(App& app, const CheckOnce& check, const Sleep& sleep) {
  do {
    std::string status = statusAfter(check());
    app.lock()->Updater.Status = std::move(status);
  } while (sleep(kCheckInterval));
}

}  // namespace vedad
