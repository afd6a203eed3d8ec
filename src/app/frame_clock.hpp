#pragma once
// The frame clock: 25 times a second, under the application lock, it moves the engine to the
// tick's time, sends the frame while an output runs, and takes a changed show for saving at
// most every half second (the saver writes it, outside the lock). A failed send leaves the rig
// dark and stopped and shows the fault.
#include <chrono>
#include <optional>
#include <stop_token>

#include "app/app.hpp"

namespace vedad {

inline constexpr Duration kFramePeriod = std::chrono::milliseconds(40);
inline constexpr Duration kSaveEvery = std::chrono::milliseconds(500);

// The time a ticker reads and sleeps on; tests put their own in.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual Instant now() = 0;
  virtual void sleepUntil(Instant t) = 0;
};

// The monotonic clock, with a sleep that never ends early.
TickClock& steadyTickClock();

// Ticks on absolute deadlines (start + k * period), so the rate does not drift. At most one
// tick waits while the previous one is worked off; the deadlines that pass meanwhile are
// dropped, so a slow tick lowers the rate instead of building a backlog.
class Ticker {
 public:
  Ticker(Duration period, TickClock& clock, std::stop_token stop = {});
  // When the ticker was made.
  Instant started() const { return started_; }
  // Waits for the next tick and returns its time; nothing once stopped.
  std::optional<Instant> next();

 private:
  Duration period_;
  TickClock& clock_;
  std::stop_token stop_;
  Instant started_;
  Instant due_;
};

// One tick at time t, with the lock held. lastSave is the last save point; at one with
// changes, the show's text to write.
std::optional<std::string> tickOnce(Live& live, Instant t, Instant& lastSave);

// Runs the clock until the ticker stops.
void tick(App& app, Ticker& ticker);
// The program's clock: every 40 ms for the life of the process.
void tick(App& app);

}  // namespace vedad
