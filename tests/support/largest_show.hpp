/*
 * Builds a show filled up to its limits, starting from the defaults and replacing each list in
 * turn, with the groups' looks first because scenes and presets reuse them.
 */
#pragma once
// The largest show the limits allow: 512 fixtures, 64 groups, scenes, presets and cues, with
// names of full length.
#include <fmt/format.h>

#include "show/show.hpp"

namespace vedad::testing {

inline Show largestShow() {
  Show s = defaults();
  // For "group" and 7 this gives "group 07 ", 9 characters, followed by 27 times x. The number
  // keeps the names of one kind distinct.
  const auto name = [](std::string_view kind, int i) {
    // 36 characters, the longest a name may be.
    std::string n = fmt::format("{} {:02} ", kind, i);
    while (n.size() < 36) n += 'x';
    return n;
  };
  // Emptied first, so entries from the defaults do not add to the count.
  s.Groups = List<std::string>(std::vector<std::string>{});
  s.Looks = List<Look>(std::vector<Look>{});
  for (int g = 0; g < kMaxGroups; ++g) {
    s.Groups.push_back(name("group", g));
    s.Looks.push_back(Look{"#a15aff", 85, 10, "wave", 120, false});
  }
  s.Fixtures = List<Fixture>(std::vector<Fixture>{});
  for (int f = 0; f < kMaxFixtures; ++f) {
    // Spreads the fixtures evenly: with 64 groups, fixture 64 is back in group 0.
    s.Fixtures.push_back(Fixture{name("fixture", f), f + 1, "D", f % kMaxGroups});
  }
  s.Scenes = List<Scene>(std::vector<Scene>{});
  for (int i = 0; i < kMaxScenes; ++i)
    s.Scenes.push_back(Scene{name("scene", i), "orbit", s.Looks});
  s.Presets = List<Preset>(std::vector<Preset>{});
  for (int i = 0; i < kMaxPresets; ++i) {
    s.Presets.push_back(Preset{name("preset", i), s.Looks,
                               List<Timing>(std::vector<Timing>(kMaxGroups, Timing{4, 120}))});
  }
  s.Cues = List<Cue>(std::vector<Cue>{});
  for (int i = 0; i < kMaxCues; ++i) s.Cues.push_back(Cue{name("cue", i), i + 1, 2000});
  return s;
}

}  // namespace vedad::testing
