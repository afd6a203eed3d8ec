/*
 * Turns the bindings and switched-off ports into JSON text and back. Both ways pass through the
 * file structs, whose described fields are the JSON members. Writing adds 1 to the channel;
 * reading checks its range, then takes the 1 off again. The target tests here are also what a
 * learn in control.cpp relies on, so a binding made live meets the same rules as one read back.
 */
#include "surface/midi/bindings.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "base/json.hpp"
#include "engine/numbers.hpp"

namespace vedad {
namespace {

// The file's form: channels counted from 1, as controllers and their manuals count them.
struct BindingFile {
  std::string Port;
  std::string Kind;
  int64_t Channel = 0;
  int64_t Number = 0;
  std::string Target;
};
BOOST_DESCRIBE_STRUCT(BindingFile, (), (Port, Kind, Channel, Number, Target))

struct SettingsFile {
  std::vector<std::string> Off;
  std::vector<BindingFile> Bindings;
};
BOOST_DESCRIBE_STRUCT(SettingsFile, (), (Off, Bindings))

}  // namespace

bool plainText(std::string_view s, std::size_t most) {
  if (s.empty() || s.size() > most) return false;
  // The bytes are taken as unsigned: in a signed char the bytes of a Korean UTF-8 name would be
  // negative and fail the 0x20 test.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool isLevelTarget(std::string_view target) {
  return target == kMasterTarget || target == kTargetLevel || target == kFadeTarget ||
         target == kBpmTarget || groupOfTarget(target) > 0;
}

int groupOfTarget(std::string_view target) {
  if (!target.starts_with("group:")) return 0;
  auto n = wholeNumber(target.substr(6));
  // The range is tested before the cast to int: "group:64" gives 64, "group:65" and "group:0" give
  // 0.
  if (!n || *n < 1 || *n > 64) return 0;
  return static_cast<int>(*n);
}

std::string midiSettingsText(const MidiSettings& settings) {
  SettingsFile f{settings.Off, {}};
  for (const MidiBinding& b : settings.Bindings) {
    f.Bindings.push_back(
        {b.Port, kindWord(b.Control.Kind), b.Control.Channel + 1, b.Control.Number, b.Target});
  }
  std::string out;
  json::Writer w(out);
  json::write(w, f);
  return out + "\n";
}

Result<MidiSettings> readMidiSettings(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return fail("MIDI 설정 형식 오류");
  SettingsFile f;
  if (auto r = json::readInto(*doc, f); !r) return std::unexpected(r.error());
  if (f.Bindings.size() > kMaxBindings || f.Off.size() > kMaxBindings) {
    return fail("MIDI 연결이 너무 많습니다");
  }
  MidiSettings out;
  for (const std::string& port : f.Off) {
    if (!plainText(port, 256)) return fail("MIDI 포트 이름 오류");
    out.Off.push_back(port);
  }
  for (const BindingFile& b : f.Bindings) {
    MidiBinding binding{b.Port, {}, b.Target};
    if (!plainText(b.Port, 256) || !plainText(b.Target, 64)) return fail("MIDI 연결 이름 오류");
    if (!readKind(b.Kind, binding.Control.Kind)) return fail("MIDI 컨트롤 종류 오류");
    if (b.Channel < 1 || b.Channel > 16) return fail("MIDI 채널 범위 오류");
    const bool bend = binding.Control.Kind == MidiKind::bend;
    // A bend has the one number 0, as MidiReader reports it; a binding with another number would
    // not match an event.
    if (b.Number < 0 || b.Number > (bend ? 0 : 127)) return fail("MIDI 컨트롤 번호 오류");
    // A bend event does not count as Down, so an action word bound to it could not run.
    if (bend && !isLevelTarget(b.Target)) return fail("MIDI 연결 대상 오류");
    // A bad group such as "group:0" fails isLevelTarget and would otherwise be kept as an action
    // word.
    if (b.Target.starts_with("group:") && groupOfTarget(b.Target) == 0) {
      return fail("MIDI 연결 대상 오류");
    }
    binding.Control.Channel = static_cast<int>(b.Channel - 1);
    binding.Control.Number = static_cast<int>(b.Number);
    out.Bindings.push_back(std::move(binding));
  }
  return out;
}

}  // namespace vedad
