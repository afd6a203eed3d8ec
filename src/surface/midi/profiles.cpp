/*
 * Reads controller profiles from JSON and uses them to build the bytes that light a pad or button.
 * loadProfiles gathers the built-in and user texts through readProfile, profileFor picks one by
 * port name, and lightMessage turns its look into a message. Match parts are stored in lower case
 * at reading, and profileFor lowers the port name to compare with them.
 */
#include "surface/midi/profiles.hpp"

#include <algorithm>
#include <boost/describe/class.hpp>

#include "base/json.hpp"

namespace vedad {
namespace {

struct LookFile {
  int64_t Value = 0;
  int64_t Channel = 0;
};
BOOST_DESCRIBE_STRUCT(LookFile, (), (Value, Channel))

struct ProfileForm {
  std::string Name;
  std::vector<std::string> Match;
  LookFile Off;
  LookFile On{127, 0};
  LookFile Waiting{127, 0};
  LookFile Beat{127, 0};
};
BOOST_DESCRIBE_STRUCT(ProfileForm, (), (Name, Match, Off, On, Waiting, Beat))

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change, so the bytes of a UTF-8 name stay whole and the result does not
    // depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const MidiProfile& generic() {
  // Static, because profileFor returns a reference to it.
  static const MidiProfile profile{"일반", {}, {{{0, 0}, {127, 0}, {127, 0}, {127, 0}}}};
  return profile;
}

}  // namespace

Result<MidiProfile> readProfile(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return fail("MIDI 프로필 형식 오류");
  ProfileForm f;
  if (auto r = json::readInto(*doc, f); !r) return std::unexpected(r.error());
  if (f.Name.empty() || f.Match.empty()) return fail("MIDI 프로필에 Name과 Match가 필요합니다");
  MidiProfile p{f.Name, {}, {}};
  for (const std::string& m : f.Match) {
    // An empty part could not win in profileFor, where a match must be longer than 0.
    if (m.empty()) return fail("MIDI 프로필의 Match가 비어 있습니다");
    p.Match.push_back(lower(m));
  }
  // The order must follow the Light enum, because lightMessage uses its value as the index.
  const LookFile* looks[kLights] = {&f.Off, &f.On, &f.Waiting, &f.Beat};
  for (std::size_t i = 0; i < kLights; ++i) {
    if (looks[i]->Value < 0 || looks[i]->Value > 127 || looks[i]->Channel < 0 ||
        looks[i]->Channel > 16) {
      return fail("MIDI 프로필 값 범위 오류");
    }
    p.Lights[i] = {static_cast<int>(looks[i]->Value), static_cast<int>(looks[i]->Channel)};
  }
  return p;
}

std::vector<MidiProfile> loadProfiles(const std::vector<std::string>& userTexts,
                                      std::vector<std::string>* skipped) {
  std::vector<MidiProfile> out;
  for (const ProfileFile& file : profileFiles()) {
    // A built-in file that does not read is a build fault, caught by the tests.
    if (auto p = readProfile(file.Data)) out.push_back(std::move(*p));
  }
  for (const std::string& text : userTexts) {
    if (auto p = readProfile(text)) {
      out.push_back(std::move(*p));
    } else if (skipped) {
      skipped->push_back(p.error().text());
    }
  }
  // The generic profile has no Match parts, so profileFor does not find it by name but returns it
  // when nothing else fits.
  out.push_back(generic());
  return out;
}

const MidiProfile& profileFor(const std::vector<MidiProfile>& profiles, std::string_view port) {
  const std::string name = lower(port);
  const MidiProfile* best = nullptr;
  std::size_t longest = 0;
  for (const MidiProfile& p : profiles) {
    for (const std::string& m : p.Match) {
      // The longer part wins: for "Pad Mini 1", "pad mini" beats "pad". On a tie the earlier
      // profile stays, so a user's profile needs a longer part to beat a built-in one.
      if (m.size() > longest && name.find(m) != std::string::npos) {
        best = &p;
        longest = m.size();
      }
    }
  }
  // The reference may point into profiles, so it is good only while that vector is alive and
  // unchanged.
  return best ? *best : generic();
}

std::vector<uint8_t> lightMessage(const MidiProfile& profile, const MidiControl& control,
                                  Light light) {
  if (control.Kind == MidiKind::bend) return {};
  const LightLook& look = profile.Lights[static_cast<std::size_t>(light)];
  // Profiles count channels from 1 and the status byte from 0: 10 is sent as 9, while 0 keeps the
  // control's own channel.
  const int channel = look.Channel > 0 ? look.Channel - 1 : control.Channel;
  // Dark is also sent as a note on; with a value of 0 it acts as a note off.
  const uint8_t status = control.Kind == MidiKind::note ? 0x90 : 0xB0;
  return {static_cast<uint8_t>(status | channel), static_cast<uint8_t>(control.Number),
          static_cast<uint8_t>(look.Value)};
}

}  // namespace vedad
