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

// Show files written before fixtures had optional fields read and write back to the same bytes.
TEST(ShowGolden, EveryShowFileLoadsAndSavesByteIdentical) {
  for (const char* name : {"show.json", "empty_show.json"}) {
    auto show = showFromText(golden(name));
    ASSERT_TRUE(show) << name;
    EXPECT_EQ(showFileText(*show), golden(name)) << name;
  }
  auto compact = showFromText(golden("compact_show.json"));
  ASSERT_TRUE(compact);
  std::string text;
  json::Writer w(text);
  writeJSON(w, *compact);
  EXPECT_EQ(text + "\n", golden("compact_show.json"));
}

TEST(ShowGolden, FixedValuesAndOriginRoundTrip) {
  Show s = defaults();
  Fixture f("Spot", 20, "---RGB-D---", 1);
  f.Fixed = std::vector<FixedValue>{{0, 128}, {1, 128}};
  f.Maker = "Showtec";
  f.Model = "Mini Max LED RGB";
  f.Mode = "Mode 1";
  s.Fixtures.push_back(f);
  s.Fixtures[0].Fixed = std::vector<FixedValue>{};  // set but empty
  std::string text = showFileText(s);
  auto back = showFromText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  EXPECT_EQ(showFileText(*back), text);

  std::string compact;
  json::Writer w(compact);
  json::write(w, f);
  EXPECT_EQ(compact, R"({"Name":"Spot","Address":20,"Layout":"---RGB-D---","Group":1,)"
                     R"("Fixed":[{"Offset":0,"Value":128},{"Offset":1,"Value":128}],)"
                     R"("Maker":"Showtec","Model":"Mini Max LED RGB","Mode":"Mode 1"})");
  // null reads as unset, and the keys are matched without regard to case.
  auto read = showFromText(R"({"Fixtures":[{"name":"A","fixed":null,"MAKER":"M"}]})");
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->Fixtures[0].Fixed);
  EXPECT_EQ(read->Fixtures[0].Maker, "M");
  EXPECT_FALSE(showFromText(R"({"Fixtures":[{"Fixed":[{"Offset":0.5}]}]})"));
}

}  // namespace
}  // namespace vedad
