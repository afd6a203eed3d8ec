// The exact bytes of show.json and of the compact show the state carries, for a show that
// uses every field, escape and list form.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json.hpp"
#include "show/show_json.hpp"

namespace vedad {
namespace {

Show fullShow() {
  Show s = defaults();
  s.StandardDock = true;
  s.Groups[0] = "<무대> & \"앞\"\n\t\\\x01";
  s.Groups[1] = "broken \xff\xc3 end \u2028 \u2029 é";
  s.Fixtures.push_back({"Spot", 20, "RGBW", 1});
  s.Looks[1].Muted = true;
  s.Scenes.push_back(Scene{"빈 씬", "sun", List<Look>{}});  // set but empty
  s.Scenes.push_back(Scene{"없는 씬", "moon", {}});         // never set
  Preset p{"P1", s.Looks, {}};
  p.Timing = List<Timing>{Timing{4, 120}, Timing{0, 0}};
  s.Presets.push_back(p);
  s.Presets.push_back(Preset{"P2", {}, {}});
  s.Cues = List<Cue>{Cue{"첫 큐", 1, 1500}, Cue{"", -1, 9223372036854775807}};
  s.Keys[3] = "";
  s.Keys[46] = "cue-go";
  s.Master = -0;
  s.Fade = -12;
  return s;
}

std::string golden(const char* name) {
  std::ifstream in(std::string(VEDAD_SOURCE_DIR) + "/tests/show/golden/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShowGolden, ShowFileBytes) {
  EXPECT_EQ(json::encode(toJSON(fullShow()), 2), golden("show.json"));
  EXPECT_EQ(json::encode(toJSON(Show{}), 2), golden("empty_show.json"));
}

TEST(ShowGolden, CompactBytes) {
  std::string text;
  json::Writer w(text);
  writeJSON(w, fullShow());
  EXPECT_EQ(text + "\n", golden("compact_show.json"));
}

}  // namespace
}  // namespace vedad
