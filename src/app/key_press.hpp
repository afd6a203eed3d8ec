#pragma once
// Key dispatch: a report from a device runs the presses it carries; a dock press runs the action
// of the face its tile shows right now.
#include <span>

#include "app/app.hpp"
#include "base/error.hpp"

namespace vedad {

// One input report of the dock (dock true) or the pad, without its report-ID byte. Takes the
// application lock for the whole report, actions included, except that a start by the output
// key opens afterwards on the background task. Errors of the actions are dropped:
// a device press shows no error.
void report(App& app, bool dock, std::span<const uint8_t> bytes);

// Runs the action of dock tile index (0-14) as the panel shows it now.
Status press(Live& live, int index, Instant now);

}  // namespace vedad
