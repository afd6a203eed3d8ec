#include "core/dispatch.hpp"

namespace vedad {

Status apply(App& app, Live& live, const Request& request, Instant now) {
  (void)live;
  (void)now;
  const std::string& op = request.Op;
  if (op == "quit") {
    // A second quit while one is pending is accepted and does nothing more.
    app.quit.post(StopReason::quit);
    return {};
  }
  return fail("잘못된 명령");
}

}  // namespace vedad
