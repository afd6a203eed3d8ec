#pragma once
// The saved show: patch, groups, live looks, scenes, presets, cues, key actions and levels.
// The same record is show.json and the "Config" of the API.
#include <array>
#include <cstdint>
#include <string>

#include <boost/json/value.hpp>

#include "base/error.hpp"
#include "base/list.hpp"

namespace vedad {

namespace json {
class Writer;
}

inline constexpr int kMaxGroups = 64;
inline constexpr int kMaxFixtures = 512;
inline constexpr int kMaxScenes = 64;
inline constexpr int kMaxPresets = 64;
inline constexpr int kMaxCues = 64;
inline constexpr int kKeyCount = 47;  // 15 dock scene slots, then 32 pad buttons
inline constexpr int kDockSlots = 15;

struct Fixture {
  std::string Name;
  int64_t Address = 0;
  std::string Layout;
  int64_t Group = 0;
  bool operator==(const Fixture&) const = default;
};

struct Look {
  std::string Color;
  int64_t Level = 0;
  int64_t White = 0;
  std::string FX;
  int64_t Speed = 0;
  bool Muted = false;
  bool operator==(const Look&) const = default;
};

struct Scene {
  std::string Name;
  std::string Icon;
  List<Look> Looks;
  bool operator==(const Scene&) const = default;
};

struct Timing {
  int64_t Beats = 0;
  int64_t AutoBPM = 0;
  bool operator==(const Timing&) const = default;
};

struct Preset {
  std::string Name;
  List<Look> Looks;
  List<vedad::Timing> Timing;
  bool operator==(const Preset&) const = default;
};

struct Cue {
  std::string Name;
  int64_t Preset = 0;
  int64_t Fade = 0;
  bool operator==(const Cue&) const = default;
};

using Keys = std::array<std::string, kKeyCount>;

struct Show {
  bool StandardDock = false;
  bool BackgroundLogo = false;
  List<std::string> Groups;
  List<Fixture> Fixtures;
  List<Look> Looks;
  List<Scene> Scenes;
  List<Preset> Presets;
  List<Cue> Cues;
  vedad::Keys Keys;
  int64_t Master = 0;
  int64_t Fade = 0;
  int64_t Active = 0;
  bool operator==(const Show&) const = default;
};

// The example show of a first start.
Show defaults();

// The first fault of the show as its operator message, or nothing.
Status validate(const Show& show);
// The cue checks of validate, on their own.
Status validateCues(const Show& show);

// The name rule: not blank after trimming, at most 36 code points.
bool validName(const std::string& name);
// "#" and six hexadecimal digits.
bool validColor(const std::string& color);
// "^[a-z0-9-]{1,32}$"
bool validIcon(const std::string& icon);

// JSON form. Reading follows the show file's rules: keys match without regard to case,
// unknown keys are ignored, null leaves a field as it is and makes a list absent, a wrong
// type or a fraction for an integer is an error.
boost::json::value toJSON(const Show& show);
// The compact JSON text of the show, written without building a value first.
void writeJSON(json::Writer& out, const Show& show);
Status fromJSON(const boost::json::value& v, Show& show);
Status fromJSON(const boost::json::value& v, Look& look);

}  // namespace vedad
