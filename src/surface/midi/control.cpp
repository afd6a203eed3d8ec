/*
 * Turns control events into engine changes, and engine state back into pad lights. midiEvent
 * serves a pending learn first; otherwise it goes through the bindings of the control, sending
 * levels through spanOf, pickup and setLevel and action words to command on a press. Each binding
 * keeps its pickup and button state between events, so events must come in the order they were
 * played. learn only arms the target, and the next fitting event makes the binding. Changes and
 * Relight are counters raised when port switches or bindings change.
 */
#include "surface/midi/control.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/commands.hpp"
#include "engine/numbers.hpp"
#include "engine/stopping.hpp"
#include "engine/tempo.hpp"

namespace vedad {
namespace {

constexpr int kMinBPM = 30;
constexpr int kMaxBPM = 240;
constexpr int kMaxFade = 10000;
constexpr int kFadeStep = 100;

// The level a target has now and the range a control spans, in the target's own units.
struct Span {
  int Current = 0;
  int Low = 0;
  int High = 100;
  int Step = 1;
};

std::optional<Span> spanOf(const Engine& engine, std::string_view target) {
  if (target == kMasterTarget) return Span{static_cast<int>(engine.Master)};
  if (target == kFadeTarget) return Span{static_cast<int>(engine.Fade), 0, kMaxFade, kFadeStep};
  if (target == kBpmTarget) {
    // While a live effect runs, "bpm:N" sets the effect's speed, not the tempo: the knob
    // follows what it changes, or it would wait again after its first step.
    int bpm = tempoOf(engine, engine.Target).BPM;
    // Target 0 has no look of its own, so the first group's speed is read for it, as for target 1.
    const auto first = static_cast<std::size_t>(std::max(engine.Target - 1, 0));
    if (!liveFX(engine).empty() && first < engine.Looks.size()) {
      // The clamp keeps the level inside the knob's span: a speed of 300 counts as 240, which the
      // knob can reach and pick up.
      bpm = static_cast<int>(std::clamp<int64_t>(engine.Looks[first].Speed, kMinBPM, kMaxBPM));
    }
    return Span{bpm, kMinBPM, kMaxBPM};
  }
  // Target 0 means the master here, so a "target" fader follows the master until a group is
  // chosen.
  int g = target == kTargetLevel ? engine.Target : groupOfTarget(target);
  if (g == 0) return Span{static_cast<int>(engine.Master)};
  // A binding may name a group that the engine does not have now. It then gives no span, and level
  // leaves both the engine and the binding's pickup as they were.
  if (g < 0 || static_cast<std::size_t>(g) > engine.Looks.size() || g > groupCount(engine)) {
    return std::nullopt;
  }
  return Span{static_cast<int>(engine.Looks[static_cast<std::size_t>(g - 1)].Level)};
}

Status setLevel(Engine& engine, std::string_view target, int value, Instant now) {
  if (target == kFadeTarget) {
    // The fade is written straight into the engine, so changed() has to be called here; the other
    // targets go through command or changeLevel.
    engine.Fade = value;
    engine.changed();
    return {};
  }
  if (target == kBpmTarget) return command(engine, fmt::format("bpm:{}", value), now);
  const int g = target == kMasterTarget  ? 0
                : target == kTargetLevel ? engine.Target
                                         : groupOfTarget(target);
  return changeLevel(engine, g, fmt::format("level:{}", value));
}

std::string controlName(const std::string& port, const MidiControl& c) {
  const std::string what = c.Kind == MidiKind::note   ? fmt::format("노트 {}", c.Number)
                           : c.Kind == MidiKind::bend ? std::string("피치 벤드")
                                                      : fmt::format("CC {}", c.Number);
  return fmt::format("{} · 채널 {} · {}", port, c.Channel + 1, what);
}

// Scales the control's position to the target's span and lets pickup decide whether it may take
// the level. Waiting is set from that answer on each move.
void level(Engine& engine, MidiBindingState& b, const MidiEvent& event, Instant now) {
  const std::string& target = b.Binding.Target;
  auto span = spanOf(engine, target);
  if (!span) return;
  const double share = event.Max > 0 ? static_cast<double>(event.Value) / event.Max : 0;
  // Rounds to whole steps counted from Low. For the fade, 64 of 127 is 50.4 steps of 100, so 50
  // steps or 5000; for the BPM it is 105.8 steps, so 30 + 106 = 136.
  int value =
      span->Low +
      static_cast<int>(std::lround(share * (span->High - span->Low) / span->Step)) * span->Step;
  value = std::clamp(value, span->Low, span->High);
  auto take = pickup(b.Pickup, span->Current, value);
  b.Waiting = !take.has_value();
  // A 14-bit fader has many positions for one level, so a move that ends on the present level does
  // not touch the engine.
  if (take && *take != span->Current) (void)setLevel(engine, target, *take, now);
}

}  // namespace

MidiSettings MidiState::settings() const {
  MidiSettings s{Off, {}};
  for (const MidiBindingState& b : Bindings) s.Bindings.push_back(b.Binding);
  return s;
}

void MidiState::adopt(const MidiSettings& settings) {
  Off = settings.Off;
  Bindings.clear();
  for (const MidiBinding& b : settings.Bindings) {
    // A fresh state holds no pickup and no held button, so after adopt the faders must reach their
    // levels again.
    MidiBindingState state;
    state.Binding = b;
    Bindings.push_back(std::move(state));
  }
  ++Changes;
  ++Relight;
}

bool midiEvent(Engine& engine, MidiState& midi, const std::string& port, const MidiEvent& event,
               Instant now) {
  midi.Last = controlName(port, event.Control);
  // While a learn is pending, existing bindings do not run: each path in this block returns.
  if (!midi.Learning.empty()) {
    const bool wantsLevel = isLevelTarget(midi.Learning);
    // A level takes a fader or knob, an action a pad or button: the other kind is passed by,
    // so a pad's release or a neighbouring knob does not bind by mistake.
    if (wantsLevel && event.Control.Kind == MidiKind::note) return false;
    // Down is false for a bend and for a 14-bit pair, so neither binds to an action. The learn
    // stays armed and waits for the next event.
    if (!wantsLevel && !event.Down()) return false;
    // What midi.json could not read back is not bound: it would cost every binding at the
    // next start.
    if (!plainText(port, 256)) {
      midi.Error = "MIDI 포트 이름을 저장할 수 없습니다 · " + port.substr(0, 64);
      midi.Learning.clear();
      return false;
    }
    // Learning a control again replaces its old binding. Erasing comes before the count, so a
    // control can be bound anew even when all 512 places are taken.
    std::erase_if(midi.Bindings, [&](const MidiBindingState& b) {
      return b.Binding.Port == port && b.Binding.Control == event.Control;
    });
    if (midi.Bindings.size() >= kMaxBindings) {
      midi.Error = "MIDI 연결이 너무 많습니다";
      midi.Learning.clear();
      return false;
    }
    MidiBindingState b;
    b.Binding = {port, event.Control, midi.Learning};
    // The learning press counts as already held, so its repeats do not run the new action; that
    // takes a release and another press.
    b.Down = event.Down();
    b.Value = percentOf(event);
    // The learning move is the control's first: it takes the level only by pickup.
    if (wantsLevel) level(engine, b, event, now);
    midi.Bindings.push_back(std::move(b));
    midi.Learning.clear();
    ++midi.Relight;
    return true;
  }
  // The loop does not stop at the first match: midi.json may list one control several times, and
  // each of those bindings runs.
  for (MidiBindingState& b : midi.Bindings) {
    if (b.Binding.Port != port || !(b.Binding.Control == event.Control)) continue;
    b.Value = percentOf(event);
    if (isLevelTarget(b.Binding.Target)) {
      level(engine, b, event, now);
      continue;
    }
    const bool down = event.Down();
    // A press runs the action once; the release and a held control's repeats do nothing.
    if (down && !b.Down) (void)command(engine, b.Binding.Target, now);
    b.Down = down;
  }
  return false;
}

void reconnected(MidiState& midi, const std::string& port) {
  for (MidiBindingState& b : midi.Bindings) {
    if (b.Binding.Port != port) continue;
    b.Down = false;
    // Forgetting the last position keeps a fader moved while unplugged from seeming to cross the
    // level on its first new event.
    b.Pickup = {};
  }
}

Status learn(MidiState& midi, const std::string& target) {
  // plainText refuses an empty text, so the cancelling empty target is let past it. The limit of
  // 64 is the one readMidiSettings applies. A refused target leaves a learn in progress as it was.
  if (!target.empty() && !plainText(target, 64)) return fail("MIDI 연결 대상 오류");
  if (target.starts_with("group:") && groupOfTarget(target) == 0) {
    return fail("조명 그룹을 확인하세요");
  }
  midi.Learning = target;
  return {};
}

Status unbind(MidiState& midi, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= midi.Bindings.size()) {
    return fail("MIDI 연결을 찾을 수 없습니다");
  }
  // Later bindings move down by one, so an index taken before this call may point at another
  // binding.
  midi.Bindings.erase(midi.Bindings.begin() + index);
  ++midi.Relight;
  return {};
}

Status switchPort(MidiState& midi, const std::string& id, bool on) {
  if (!plainText(id, 256)) return fail("MIDI 포트를 확인하세요");
  const bool off = std::find(midi.Off.begin(), midi.Off.end(), id) != midi.Off.end();
  // The limit matches the one readMidiSettings sets for Off. It holds back only a new entry;
  // switching on is not limited.
  if (!on && !off && midi.Off.size() >= kMaxBindings) return fail("MIDI 포트를 확인하세요");
  if (on && off) std::erase(midi.Off, id);
  if (!on && !off) midi.Off.push_back(id);
  // Off keeps the choice even for a port that is not listed now; a listed port gets its flag in
  // the same call.
  for (MidiPortState& p : midi.Ports) {
    if (p.Id == id) p.On = on;
  }
  ++midi.Changes;
  return {};
}

Light lightOf(const Engine& engine, const std::string& target, Instant now) {
  if (target == "black" || target == "toggle") return engine.Black ? Light::on : Light::off;
  if (target == "cue-go") return nextCue(engine) > 0 ? Light::waiting : Light::off;
  if (target == "tap") {
    const Tempo t = tempoOf(engine, engine.Target);
    if (!t.Running || t.BPM <= 0) return Light::off;
    const Duration beat = beatOf(t.BPM);
    // Next is the coming beat, so more than half a beat left means the first half: at 120 BPM a
    // beat is 500 ms, lit while over 250 ms remain.
    return t.Next - now > beat / 2 ? Light::beat : Light::off;
  }
  // A whole number as the target is compared with the active scene; in a blackout its pad stays
  // dark.
  if (auto n = wholeNumber(target); n && *n >= 1) {
    return !engine.Black && engine.Active == *n ? Light::on : Light::off;
  }
  return Light::off;
}

std::vector<MidiLight> lights(const Engine& engine, const MidiState& midi, Instant now) {
  std::vector<MidiLight> out;
  for (const MidiBindingState& b : midi.Bindings) {
    if (isLevelTarget(b.Binding.Target)) continue;
    auto port = std::find_if(midi.Ports.begin(), midi.Ports.end(),
                             [&](const MidiPortState& p) { return p.Id == b.Binding.Port; });
    // Bindings outlast their ports, so an unplugged, closed or output-less port is passed over
    // here.
    if (port == midi.Ports.end() || port->Output.empty() || !port->Open) continue;
    const MidiProfile& profile = profileFor(midi.Profiles, port->Name);
    auto message = lightMessage(profile, b.Binding.Control, lightOf(engine, b.Binding.Target, now));
    if (!message.empty()) out.push_back({b.Binding.Port, b.Binding.Control, std::move(message)});
  }
  return out;
}

}  // namespace vedad
