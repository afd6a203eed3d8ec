/*
 * Links the MIDI ports to the live state in both directions. Input callbacks post bytes to the
 * inbox, and one runner thread decodes them and applies the events under the application lock. The
 * calling thread loops over the Link: it lists and opens ports when the time is up or the change
 * count moved, then sends the lights that differ. Port calls are made without the application
 * lock, which is taken briefly to copy settings out and to store results.
 */
#include "app/midi_watch.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "app/midi_store.hpp"
#include "platform/sleep.hpp"
#include "surface/midi/control.hpp"
#include "surface/midi/ports.hpp"

namespace vedad {
namespace {

// What arrives on the library's threads waits here for the one task that takes the lock, so
// a library thread (JACK's is real-time) never waits for the application lock.
class Inbox {
 public:
  // Copies the bytes, as the caller's span need not outlive the callback. An empty message is a
  // mark for dispatch, not MIDI data: the port was opened anew.
  void post(std::string port, std::span<const uint8_t> bytes) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back({std::move(port), {bytes.begin(), bytes.end()}});
    }
    ready_.notify_one();
  }
  // Waits for what arrived; empty when stopped.
  std::deque<std::pair<std::string, std::vector<uint8_t>>> take(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, stop, [&] { return !items_.empty(); });
    // Takes the whole queue in one exchange, so the callbacks are kept off the mutex no longer
    // than that.
    return std::exchange(items_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::pair<std::string, std::vector<uint8_t>>> items_;
};

void dispatch(App& app, Inbox& inbox, std::stop_token stop) {
  // One reader per port, because a message may rely on the status byte of an earlier one and ports
  // must not mix theirs.
  std::map<std::string, MidiReader> readers;
  while (!stop.stop_requested()) {
    auto items = inbox.take(stop);
    for (auto& [port, bytes] : items) {
      if (bytes.empty()) {
        // The port was opened anew: nothing of its old running status carries over.
        readers.erase(port);
        continue;
      }
      const std::vector<MidiEvent> events = readers[port].read(bytes);
      // Bytes that complete no event do not cost the application lock.
      if (events.empty()) continue;
      auto live = app.lock();
      bool changed = false;
      for (const MidiEvent& e : events) {
        // midiEvent stands before the || on purpose: the other way round, the first change would
        // short-circuit and the remaining events would be lost.
        changed = midiEvent(live->Engine, live->Midi, port, e, Clock::now()) || changed;
      }
      // Saved once for the batch, however many of its events changed something.
      if (changed) saveMidi(*live);
    }
  }
}

// An input with its paired output, if that opened. Dropping the entry closes both and forgets
// Sent, so a port opened again gets its lights in full.
struct OpenPort {
  std::string Name;
  std::unique_ptr<platform::MidiInput> In;
  std::string OutName;
  std::unique_ptr<platform::MidiOutput> Out;
  std::map<std::vector<int>, std::vector<uint8_t>> Sent;  // by control: the last light sent
};

// Its methods are called from the watchMidi loop alone, so open_ needs no mutex; the callbacks
// touch just the inbox, of which they hold a share.
class Link {
 public:
  Link(App& app, std::shared_ptr<platform::MidiSystem> system, std::shared_ptr<Inbox> inbox)
      : app_(app), system_(std::move(system)), inbox_(std::move(inbox)) {}

  // Lists the ports, closes the gone and the switched off, opens the new.
  void list() {
    std::vector<std::string> off;
    {
      auto live = app_.lock();
      // Copied, so that listing and opening ports, which may be slow, happens without the lock.
      off = live->Midi.Off;
    }
    const std::string system = system_->name();
    const auto inputs = identify(system_->inputs());
    const auto outputs = identify(system_->outputs());
    std::vector<MidiPortState> ports;
    std::vector<std::string> fresh;
    std::map<std::string, bool> seen;
    for (const PortIdentity& in : inputs) {
      MidiPortState p;
      p.Id = in.Id;
      p.Name = in.Name;
      p.On = std::find(off.begin(), off.end(), in.Id) == off.end();
      // Switched-off ports are entered too: seen tells which ports are still listed, and those
      // missing from it are closed below.
      seen[in.Id] = p.On;
      for (const PortIdentity& out : outputs) {
        if (out.Pair == in.Pair) p.Output = out.Name;
      }
      auto it = open_.find(in.Id);
      // A port that now lists under another name is another plug-in: opened again.
      if (it != open_.end() &&
          (!p.On || it->second.Name != in.Name || it->second.OutName != p.Output)) {
        open_.erase(it);
        it = open_.end();
      }
      if (p.On && it == open_.end()) {
        OpenPort port;
        port.Name = in.Name;
        auto opened = system_->openInput(
            in.Name, [inbox = inbox_, id = in.Id](auto bytes) { inbox->post(id, bytes); });
        if (opened) {
          port.In = std::move(*opened);
          if (!p.Output.empty()) {
            if (auto out = system_->openOutput(p.Output)) {
              port.Out = std::move(*out);
              // Set only when the output opened. After a failure it stays empty and differs from
              // the listed name, so the next list opens the port again and retries.
              port.OutName = p.Output;
            }
          }
          it = open_.emplace(in.Id, std::move(port)).first;
          fresh.push_back(in.Id);
          inbox_->post(in.Id, {});
        } else {
          p.Error = opened.error().text();
        }
      }
      p.Open = it != open_.end();
      // The state reports an output only while one is really open, not merely listed.
      if (!p.Open || !it->second.Out) p.Output.clear();
      ports.push_back(std::move(p));
    }
    std::erase_if(open_, [&](const auto& item) { return !seen.contains(item.first); });
    // Opened once and then kept; a failed attempt is repeated at the next list.
    if (!own_) {
      if (auto own = system_->openOwnInput(
              [inbox = inbox_](auto bytes) { inbox->post(platform::kOwnMidiPort, bytes); })) {
        own_ = std::move(*own);
      }
    }
    if (own_) {
      MidiPortState own;
      own.Id = own.Name = platform::kOwnMidiPort;
      own.Open = true;
      ports.push_back(std::move(own));
    }
    auto live = app_.lock();
    for (MidiPortState& p : ports) {
      if (!p.Name.empty()) p.Profile = profileFor(live->Midi.Profiles, p.Name).Name;
    }
    // Done in the same hold of the lock that publishes the ports, so no other holder sees one
    // without the other.
    for (const std::string& id : fresh) reconnected(live->Midi, id);
    live->Midi.System = system;
    live->Midi.Ports = std::move(ports);
  }

  // Sends every light that differs from what the port shows; all of them after a relight.
  void light() {
    std::vector<MidiLight> now;
    uint64_t relight = 0;
    {
      auto live = app_.lock();
      // The wanted lights are worked out under the lock and sent after it is released, so a slow
      // port does not hold up the engine.
      now = lights(live->Engine, live->Midi, Clock::now());
      relight = live->Midi.Relight;
    }
    if (relight != relight_) {
      // Forgetting what was sent makes each wanted light differ again, which is how a relight
      // repeats them.
      for (auto& [id, port] : open_) port.Sent.clear();
      relight_ = relight;
    }
    for (const MidiLight& l : now) {
      auto it = open_.find(l.Port);
      if (it == open_.end() || !it->second.Out) continue;
      const std::vector<int> key = {static_cast<int>(l.Control.Kind), l.Control.Channel,
                                    l.Control.Number};
      // A control not yet lit gets an empty entry here, which differs from a message with any
      // bytes.
      auto& sent = it->second.Sent[key];
      if (sent == l.Message) continue;
      // Recorded only on success, so a failed light is tried again in the next round.
      if (it->second.Out->send(l.Message)) sent = l.Message;
    }
  }

  uint64_t changes() {
    auto live = app_.lock();
    return live->Midi.Changes;
  }

 private:
  App& app_;
  std::shared_ptr<platform::MidiSystem> system_;
  std::shared_ptr<Inbox> inbox_;
  std::map<std::string, OpenPort> open_;
  std::unique_ptr<platform::MidiInput> own_;
  uint64_t relight_ = 0;
};

}  // namespace

void watchMidi(App& app, std::shared_ptr<platform::MidiSystem> system, MidiTiming timing,
               std::stop_token stop) {
  // Shared because the input callbacks keep their own hold on it.
  auto inbox = std::make_shared<Inbox>();
  std::jthread runner([&app, inbox](std::stop_token s) { dispatch(app, *inbox, s); });
  {
    Link link(app, std::move(system), inbox);
    Instant listed{};
    uint64_t changes = 0;
    while (!stop.stop_requested()) {
      const Instant now = Clock::now();
      // Read before list runs: a change made while it works gives another count in the next round
      // and so another list.
      const uint64_t c = link.changes();
      if (now - listed >= timing.List || c != changes) {
        link.list();
        listed = now;
        changes = c;
      }
      link.light();
      platform::sleepAtLeast(timing.Lights);
    }
    // The ports close here, before the task that takes what they send.
  }
  // Wakes the runner from its wait in take; the jthread then joins on leaving, so dispatch does
  // not use app after this function returns.
  runner.request_stop();
}

}  // namespace vedad
