// A MIDI fader move, or a pad press, to the first DMX frame that carries it: the message
// enters where the MIDI library hands it over, the frame is timed where the output takes it,
// with the real MIDI task and frame clock between. Reports p50 and p99 in ms; the frame
// period bounds both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "app/frame_clock.hpp"
#include "app/midi_watch.hpp"
#include "app/output_control.hpp"
#include "engine/rig.hpp"
#include "midi/fake_midi.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// Notes when channel 1 of a frame first shows the level asked for.
class Watched final : public Serial {
 public:
  Status sendBreak() override { return {}; }
  Status close() override { return {}; }
  Result<std::size_t> write(std::span<const uint8_t> bytes) override {
    if (bytes.size() > 1) {
      std::lock_guard lock(mutex);
      if (bytes[1] == want && !seen) {
        seen = Clock::now();
      }
    }
    return bytes.size();
  }
  std::mutex mutex;
  uint8_t want = 0;
  std::optional<Instant> seen;
};

// The fader on the master swings it between 0 and 100 %; the pad on toggle blacks the rig
// out and back, so channel 1 goes between 0 and 255 either way.
void midiToFrame(benchmark::State& state, bool pad) {
  auto midi = std::make_shared<test::FakeMidi>();
  midi->plug("box:out");
  auto port = std::make_shared<Watched>();
  Ports ports;
  ports.Scan = [] { return std::vector<std::string>{"/dev/bench"}; };
  ports.Open = [&](const std::string&, const std::string&) -> Result<SerialPtr> { return port; };
  auto app = newApp("", std::move(ports));
  {
    auto live = app->lock();
    static_cast<Show&>(live->Engine) = test::rigShow(1, 1);
    resetPlayheads(live->Engine, Clock::now());
    live->Engine.Master = pad ? 100 : 0;
    MidiBindingState b;
    b.Binding = pad ? MidiBinding{"box:out", {MidiKind::note, 0, 36}, "toggle"}
                    : MidiBinding{"box:out", {MidiKind::control, 0, 7}, "master"};
    live->Midi.Bindings.push_back(b);
  }
  // An output opens without the lock.
  if (!startOutput(*app, "/dev/bench", "open")) {
    state.SkipWithError("no output");
    return;
  }
  // The pad's first press takes the rig out of blackout, as the fader's first move up.
  app->lock()->Engine.Black = pad;
  std::stop_source stop;
  std::thread clock([&] {
    Ticker ticker(kFramePeriod, steadyTickClock(), stop.get_token());
    tick(*app, ticker);
  });
  std::jthread watcher([&](std::stop_token s) { watchMidi(*app, midi, {}, s); });
  while (!midi->open("box:out")) std::this_thread::sleep_for(5ms);
  if (!pad) midi->play("box:out", {0xB0, 7, 0});  // picks up the master at 0

  std::vector<double> ms;
  std::mt19937 pick(7);
  std::uniform_int_distribution<int> phase(0, 40000);
  uint8_t value = 127;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(phase(pick)));
    {
      std::lock_guard lock(port->mutex);
      port->want = value == 127 ? 255 : 0;
      port->seen.reset();
    }
    const Instant moved = Clock::now();
    if (pad) {
      midi->play("box:out", {0x90, 36, 127});
    } else {
      midi->play("box:out", {0xB0, 7, value});
    }
    std::optional<Instant> seen;
    while (!seen) {
      std::this_thread::sleep_for(200us);
      std::lock_guard lock(port->mutex);
      seen = port->seen;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(*seen - moved).count());
    if (pad) midi->play("box:out", {0x90, 36, 0});  // the release, so the next press counts
    value = value == 127 ? 0 : 127;
  }
  stop.request_stop();
  clock.join();
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
}
void BM_MidiFaderToFrame(benchmark::State& state) {
  midiToFrame(state, false);
}
void BM_MidiPadToFrame(benchmark::State& state) {
  midiToFrame(state, true);
}
BENCHMARK(BM_MidiFaderToFrame)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MidiPadToFrame)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vedad
