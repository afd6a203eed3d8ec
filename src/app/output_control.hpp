#pragma once
// Output control: which DMX output is open, opening and closing it, reconnecting the
// remembered one at start-up, keeping the port list fresh, and the status face of the dock's
// output key. Everything taking Live& runs with the application lock held.
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "app/app.hpp"
#include "base/error.hpp"

namespace vedad {

inline constexpr const char* kQLCLabel = "QLC+";

inline constexpr const char* kSupersededMessage = "다른 출력 요청이 먼저 처리되었습니다";

// A start, in three steps, so that opening (which may wait on a peer for seconds) runs
// without the lock. beginStart, under the lock, checks the request and decides what to open;
// the opening's Open, without the lock, opens the port (or, for mode "qlc", the QLC+ bridge;
// for mode "ola" the stream to the OLA universe, port ignored, failing when olad does not
// answer within 2 s); finishStart, under the lock, installs it, unless another start or a stop
// came in between: then the opened output is handed back in superseded, to be closed without
// the lock. An installed output puts the rig into its starting state (tempos stopped,
// blackout on, no group held, no active preset), sends a zero frame and remembers the choice;
// an unpatched OLA universe starts with the output's warning set. From then on the frame
// clock sends a frame every tick.
Result<OutputOpening> beginStart(Live& live, const std::string& port, const std::string& mode,
                                 int universe = kOlaFirstUniverse);
Status finishStart(Live& live, const OutputOpening& opening, Result<OpenedOutput> opened,
                   std::optional<Output>& superseded);
// Opens and installs a begun start, taking the lock only to install.
Status runStart(App& app, const OutputOpening& opening);
// The three steps, from a caller that does not hold the lock.
Status startOutput(App& app, const std::string& port, const std::string& mode,
                   int universe = kOlaFirstUniverse);
// Without the lock: runs a start queued by the output key (taken from Output.Queued under the
// lock) on the application's background task.
void startQueued(App& app, std::optional<OutputOpening> queued);

// Clears the start-up flags, runs the output's stop sequence and forgets the output; a
// failure is kept in Fault. The blackout and the remembered choice stay.
void stopOutput(Live& live);

// The output key's face: "live", "unpatched", "qlc", "ola", "ready", "retry", "missing" or
// "choose".
Face outputKey(const Live& live);
// The face of a status word; an empty face for an unknown word.
Face outputStatusFace(const std::string& word);

// A press of the output key: "disconnect" stops, "rescan" scans, anything else scans and,
// when the key then says "connect", begins a start and queues it in Output.Queued.
Status outputPress(Live& live, const std::string& action);

// At start-up, before the other tasks run: reopens the remembered serial port if it is there.
// A remembered QLC+ is left for the operator; a remembered OLA output is left to watchOla.
void startSavedOutput(App& app);

// Every period, scans the ports without the lock and stores the list under it. Runs until
// stopped (in the program: never).
void watchPorts(App& app, std::stop_token stop = {},
                Duration period = std::chrono::milliseconds(1500));

// Every period, without the lock: asks olad whether the open OLA output's universe has an
// output port and sets or clears the warning; while a remembered OLA output is to come back
// (Rejoin), starts it once olad answers. Runs until stopped (in the program: never).
void watchOla(App& app, std::stop_token stop = {}, Duration period = std::chrono::seconds(2));

}  // namespace vedad
