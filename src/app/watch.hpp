#pragma once
// Finding the dock and the pad among the HID interfaces and reading their input reports.
//
// One reader task per device kind; the first matching interface of a listing wins. A reader
// hands every report to the handler (key dispatch) and records in Input and App when its
// device comes and goes.
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace vedad {

// The device kind travels with every report: true for the dock, false for the pad.
// The handler gets the report without its report-ID byte and takes the App lock itself.
using ReportHandler = std::function<void(bool dock, std::span<const uint8_t> report)>;

inline constexpr std::string_view kDockID = "vid_5548&pid_6670";
inline constexpr std::string_view kPadID = "vid_1209&pid_ed08&mi_00";  // its first interface

// The kind of an interface by its identification text (matched lower-cased, dock first);
// nothing for any other device.
std::optional<bool> deviceKind(std::string_view id);

struct WatchTimes {
  std::chrono::milliseconds Scan{2000};   // between listings
  std::chrono::milliseconds Pause{1000};  // after a reader ended, before the next listing
};

// The discovery loop: lists the interfaces, starts a reader for a kind that has none, and
// waits for the next scan or for a reader to end. Runs until stop is requested, and then
// returns once its readers have ended (they end when their device goes away).
void watch(App& app, ReportHandler handler, std::stop_token stop = {}, WatchTimes times = {});

// The reader of one device: opens path, reads reports until a read fails, then marks the
// device absent. Returns when the reader has ended (the device is closed by then).
void readDevice(App& app, bool dock, const std::string& path, const ReportHandler& handler);

// A device came or went. Takes the App lock itself.
void attached(App& app, bool dock, bool present);

// A control-surface error for the dashboard. Takes the App lock itself.
void hidErr(App& app, std::string text);

}  // namespace vedad
