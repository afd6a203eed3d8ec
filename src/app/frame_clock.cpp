/*
 * Drives the engine on fixed deadlines: the ticker hands out the time of each tick, tickOnce moves
 * the engine and the output to it, and tick carries texts between the live state and the file
 * writer. Outcomes are collected before the application lock is taken and new writes are offered
 * after it is released, so the lock is held just for the work on the live state.
 */
#include "app/frame_clock.hpp"

#include "app/output_control.hpp"
#include "dmx/framing.hpp"
#include "engine/darkness.hpp"
#include "engine/lamps.hpp"
#include "engine/stopping.hpp"
#include "engine/triggers.hpp"
#include "platform/sleep.hpp"
#include "platform/thread_priority.hpp"

namespace vedad {
namespace {

class SteadyClock final : public TickClock {
 public:
  Instant now() override { return Clock::now(); }
  void sleepUntil(Instant t) override { platform::sleepUntil(t); }
};

}  // namespace

TickClock& steadyTickClock() {
  static SteadyClock clock;
  return clock;
}

Ticker::Ticker(Duration period, TickClock& clock, std::stop_token stop)
    : period_(period), clock_(clock), stop_(std::move(stop)) {
  started_ = clock_.now();
  due_ = started_ + period_;
}

std::optional<Instant> Ticker::next() {
  if (stop_.stop_requested()) return std::nullopt;
  if (clock_.now() < due_) clock_.sleepUntil(due_);
  // The sleep does not watch the stop token, so a stop requested meanwhile is noticed here, before
  // another tick is given out.
  if (stop_.stop_requested()) return std::nullopt;
  // The tick carries its deadline, not the moment it woke, so a late wake-up does not show in the
  // engine's time.
  const Instant t = due_;
  // This tick was the one pending; every deadline that has passed since is dropped.
  const Instant now = clock_.now();
  due_ += period_;
  // With a 40 ms period, a tick due at 40 but reached at 130 is returned as 40; due_ becomes 80,
  // then (130 - 80) / 40 + 1 = 2 periods more, 160. The deadlines 80 and 120 are dropped and the
  // beat stays on multiples of 40.
  if (due_ <= now) due_ += ((now - due_) / period_ + 1) * period_;
  return t;
}

std::optional<std::string> tickOnce(Live& live, Instant t, Instant& lastSave) {
  advance(live.Engine, t);
  if (!live.Output.Port.empty()) {
    const Lit lit = frame(live.Engine, t);
    if (auto sent = send(live.Output.Out, lit.Frame); !sent) {
      // Read before stopOutput, so the decision to rejoin does not depend on what that call leaves
      // behind.
      const bool ola = live.Output.Mode == "ola";
      stopOutput(live);
      live.Output.Fault = sent.error().text();
      blackoutRig(live.Engine);
      // A lost olad is waited for; the OLA watcher reconnects once it answers.
      if (ola) live.Output.Rejoin = true;
    }
  }
  std::optional<std::string> text;
  // The comparison is strict and ticks are 40 ms apart, so without dropped ticks a save point
  // comes at 520 ms, every 13th tick. lastSave moves on even when there was nothing to save.
  if (t - lastSave > kSaveEvery) {
    text = takeSave(live);
    lastSave = t;
  }
  backupIfDue(live.Backups, !live.Save.Path.empty(), live.Engine, t);
  return text;
}

void tick(App& app, Ticker& ticker) {
  Instant lastSave = ticker.started();
  while (auto t = ticker.next()) {
    const std::vector<FileWritten> written = app.Files.finished();
    std::vector<FileWrite> writes;
    {
      auto live = app.lockForTick();
      for (const FileWritten& w : written) fileWritten(*live, w);
      if (auto text = tickOnce(*live, *t, lastSave))
        writes.push_back({FileKind::show, live->Save.Path, std::move(*text)});
      // Writes queued by other holders of the lock, such as the MIDI settings, leave with this
      // tick; clearing the list keeps them from being offered twice.
      for (FileWrite& w : live->Writes) writes.push_back(std::move(w));
      live->Writes.clear();
    }
    offerWrites(app, std::move(writes));
  }
}

void tick(App& app) {
  platform::preciseTimers();
  // Without the grant it stays at the normal priority, still above the server's socket thread.
  (void)platform::raiseThreadPriority();
  Ticker ticker(kFramePeriod, steadyTickClock());
  tick(app, ticker);
}

}  // namespace vedad
