#pragma once
// The saved show: patch, groups, live looks, scenes, presets, cues, key actions and levels.
// The same record is show.json and the "Config" of the API.
//
// Each record's BOOST_DESCRIBE_STRUCT is its JSON form: the fields, their names and their
// order, for reading and writing alike (show/show_json.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/describe/class.hpp>

#include "base/list.hpp"

namespace vedad {

inline constexpr int kMaxGroups = 64;
inline constexpr int kMaxFixtures = 512;
inline constexpr int kMaxScenes = 64;
inline constexpr int kMaxPresets = 64;
inline constexpr int kMaxCues = 64;
inline constexpr int kKeyCount = 47;  // 15 dock scene slots, then 32 pad buttons
inline constexpr int kDockSlots = 15;

// A value sent on one "-" channel of a fixture in every computed frame, dark ones included: a
// shutter stays open and a moving head keeps its position through a blackout.
struct FixedValue {
  int64_t Offset = 0;  // the channel's position in the layout, from 0
  int64_t Value = 0;   // 0 to 255
  bool operator==(const FixedValue&) const = default;
};
BOOST_DESCRIBE_STRUCT(FixedValue, (), (Offset, Value))

// The optional fields are left out of the JSON when unset, so a show that uses none of them
// reads and writes exactly as before they existed.
struct Fixture {
  Fixture() = default;
  Fixture(std::string name, int64_t address, std::string layout, int64_t group)
      : Name(std::move(name)), Address(address), Layout(std::move(layout)), Group(group) {}
  std::string Name;
  int64_t Address = 0;
  std::string Layout;
  int64_t Group = 0;
  std::optional<std::vector<FixedValue>> Fixed;
  // Where the fixture came from: the maker, model and mode of its fixture definition.
  std::optional<std::string> Maker;
  std::optional<std::string> Model;
  std::optional<std::string> Mode;
  bool operator==(const Fixture&) const = default;
};
BOOST_DESCRIBE_STRUCT(Fixture, (), (Name, Address, Layout, Group, Fixed, Maker, Model, Mode))

struct Look {
  std::string Color;
  int64_t Level = 0;
  int64_t White = 0;
  std::string FX;
  int64_t Speed = 0;
  bool Muted = false;
  bool operator==(const Look&) const = default;
};
BOOST_DESCRIBE_STRUCT(Look, (), (Color, Level, White, FX, Speed, Muted))

struct Scene {
  std::string Name;
  std::string Icon;
  List<Look> Looks;
  bool operator==(const Scene&) const = default;
};
BOOST_DESCRIBE_STRUCT(Scene, (), (Name, Icon, Looks))

struct Timing {
  int64_t Beats = 0;
  int64_t AutoBPM = 0;
  bool operator==(const Timing&) const = default;
};
BOOST_DESCRIBE_STRUCT(Timing, (), (Beats, AutoBPM))

struct Preset {
  std::string Name;
  List<Look> Looks;
  List<vedad::Timing> Timing;
  bool operator==(const Preset&) const = default;
};
BOOST_DESCRIBE_STRUCT(Preset, (), (Name, Looks, Timing))

struct Cue {
  std::string Name;
  int64_t Preset = 0;
  int64_t Fade = 0;
  bool operator==(const Cue&) const = default;
};
BOOST_DESCRIBE_STRUCT(Cue, (), (Name, Preset, Fade))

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
BOOST_DESCRIBE_STRUCT(Show, (),
                      (StandardDock, BackgroundLogo, Groups, Fixtures, Looks, Scenes, Presets, Cues,
                       Keys, Master, Fade, Active))

// The example show of a first start.
Show defaults();

}  // namespace vedad
