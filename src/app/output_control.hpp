#pragma once
// Output control: which DMX output is open, opening and closing it, reconnecting the
// remembered one at start-up, keeping the port list fresh, and the status face of the dock's
// output key. Everything taking Live& runs with the application lock held.
#include <chrono>
#include <stop_token>
#include <string>

#include "app/app.hpp"
#include "base/error.hpp"

namespace vedad {

inline constexpr const char* kQLCLabel = "QLC+";

// Opens the port (or, for mode "qlc", the QLC+ bridge), puts the rig into its starting state
// (tempos stopped, blackout on, no group held, no active preset), sends a zero frame and
// remembers the choice. From then on the frame clock sends a frame every tick.
// Mode "ola" streams to the OLA universe (port is ignored); the start fails when olad does not
// answer within 2 s, and an unpatched universe starts with the output's warning set.
Status startOutput(Live& live, const std::string& port, const std::string& mode,
                   int universe = kOlaFirstUniverse);

// Clears the start-up flags, runs the output's stop sequence and forgets the output; a
// failure is kept in Fault. The blackout and the remembered choice stay.
void stopOutput(Live& live);

// The output key's face: "live", "unpatched", "qlc", "ola", "ready", "retry", "missing" or
// "choose".
Face outputKey(const Live& live);
// The face of a status word; an empty face for an unknown word.
Face outputStatusFace(const std::string& word);

// A press of the output key: "disconnect" stops, "rescan" scans, anything else scans and
// connects when the key then says "connect".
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
