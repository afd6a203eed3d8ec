#pragma once
// The dispatcher: turns one API request into its effect on the live state.
#include "app/app.hpp"
#include "base/error.hpp"
#include "http/request.hpp"

namespace vedad {

// Runs the request's operation with the lock held; an error changes nothing and its text is
// the reply. The empty operation, "panelArtV7" and "wake" are the handler's own and never
// come here.
Status apply(App& app, Live& live, const Request& request, Instant now);

}  // namespace vedad
