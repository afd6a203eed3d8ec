/*
 * Checks a show three ways: the built-in example's contents, the verdict and exact message
 * validate gives for a changed show, and the JSON written from and read into a show. Most tests
 * start from defaults(), so the expected messages and positions lean on its two groups, fifteen
 * scenes and fixture layouts. Changing that example therefore means revisiting the cases here as
 * well. Writing goes through toJSON and json::encode, reading through json::parse and then
 * fromJSON.
 */
#include "show/show.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/json.hpp"
#include "show/show_json.hpp"
#include "show/validate.hpp"

namespace vedad {
namespace {

TEST(Defaults, ExampleShowIsValidAndAsDescribed) {
  Show s = defaults();
  EXPECT_TRUE(validate(s));
  ASSERT_EQ(s.Scenes.size(), 15u);
  EXPECT_EQ(s.Scenes[7].Name, "네온 파티");
  EXPECT_EQ(s.Scenes[7].Looks[1], (Look{"#635dff", 75, 0, "chase", 30, false}));
  // Active counts scenes from 1, so Active 1 goes with Scenes[0], whose looks are also the live
  // ones.
  EXPECT_EQ(s.Looks, s.Scenes[0].Looks);
  EXPECT_EQ(s.Keys[0], "1");
  EXPECT_EQ(s.Keys[14], "15");
  // Keys holds scene numbers as text, counted from 1. Slots 0 to 14 run from "1" to "15"; index 15
  // begins the pad buttons, which have an order of their own and accept cue words that slot 0
  // refuses.
  EXPECT_EQ(s.Keys[15], "11");
  EXPECT_EQ(s.Keys[46], "15");
  // A list that was never set differs from one set to empty: present() is false here, and such a
  // list is written as null.
  EXPECT_FALSE(s.Presets.present());
  EXPECT_EQ(s.Master, 80);
  EXPECT_EQ(s.Fade, 800);
  EXPECT_EQ(s.Active, 1);
}

// One validation case: change is applied to a fresh example show, and message is compared with the
// whole error text, not a part of it.
struct Fault {
  const char* what;
  std::function<void(Show&)> change;
  const char* message;  // nullptr: valid
};

// Builds a preset that fits the show: its live looks, and the same timing once per group. The size
// is taken from s.Groups at the time of the call, so change the groups first.
Preset presetFor(const Show& s, Timing t) {
  Preset p{"P", s.Looks, {}};
  p.Timing = List<Timing>(std::vector<Timing>(s.Groups.size(), t));
  return p;
}

TEST(Validate, FaultsAndTheirMessages) {
  const char* range = "그룹, 조명, 씬 또는 마스터 범위를 확인하세요";
  const char* group = "그룹 이름을 입력하세요";
  const char* fixture = "조명 이름, 그룹 및 주소 범위(1–512)를 확인하세요";
  const char* letters = "채널은 D R G B W A - 기호로만 입력하세요";
  const char* bpm = "프리셋의 BPM과 전환 간격을 확인하세요";
  const char* looks = "조명 값 또는 효과 범위를 확인하세요";
  const char* layout = "씬 이름 또는 그룹 구성을 확인하세요";
  const char* key = "버튼에 연결할 씬을 확인하세요";
  const std::vector<Fault> cases = {
      {"no scenes list", [](Show& s) { s.Scenes = {}; }, range},
      {"empty scenes list",
       [](Show& s) {
         // The list is set but empty, unlike the case before. Active and the keys have to be
         // cleared too, since they would still name scenes that are gone.
         s.Scenes = List<Scene>(std::vector<Scene>{});
         s.Active = 0;
         for (auto& k : s.Keys) k = "";
       },
       nullptr},
      {"master 101", [](Show& s) { s.Master = 101; }, range},
      {"fade 10001", [](Show& s) { s.Fade = 10001; }, range},
      {"active beyond scenes", [](Show& s) { s.Active = 16; }, range},
      {"blank group name", [](Show& s) { s.Groups[1] = "  \t"; }, group},
      {"37 code points", [](Show& s) { s.Groups[0] = std::string(37, 'a'); }, group},
      {"36 Korean code points",
       [](Show& s) {
         // Each of these characters takes three bytes in UTF-8, so the name is 108 bytes long and
         // still passes: the limit counts code points.
         s.Groups[0].clear();
         for (int i = 0; i < 36; ++i) s.Groups[0] += "가";
       },
       nullptr},
      {"overlap at 8", [](Show& s) { s.Fixtures[1].Address = 8; }, "A008 채널이 겹칩니다"},
      {"RGB at 510",
       [](Show& s) {
         // Three channels from 510 end exactly at 512, the last address.
         s.Fixtures.push_back({"X", 510, "RGB", 0});
       },
       nullptr},
      {"RGBW at 510",
       [](Show& s) {
         // A fourth channel would land on 513.
         s.Fixtures.push_back({"X", 510, "RGBW", 0});
       },
       fixture},
      {"empty layout", [](Show& s) { s.Fixtures[0].Layout = ""; }, fixture},
      {"group out of range", [](Show& s) { s.Fixtures[0].Group = 2; }, fixture},
      {"lower-case layout", [](Show& s) { s.Fixtures[0].Layout = "drgb"; }, letters},
      {"amber", [](Show& s) { s.Fixtures[0].Layout = "DRGBWA--"; }, nullptr},
      // Fixed values: on "-" channels inside the layout, once each, 0 to 255 (PAR 01 is
      // "DRGBW---": positions 5 to 7 are "-").
      {"fixed on dashes",
       [](Show& s) {
         // Offsets count from 0, and both ends of the value range pass. Offset 6 is left out: a
         // "-" channel needs no fixed value.
         s.Fixtures[0].Fixed = std::vector<FixedValue>{{5, 0}, {7, 255}};
       },
       nullptr},
      {"no fixed values", [](Show& s) { s.Fixtures[0].Fixed = std::vector<FixedValue>{}; },
       nullptr},
      {"fixed past the layout",
       [](Show& s) {
         // The layout has eight channels, offsets 0 to 7, so 8 is the first one outside. Messages
         // count channels from 1, hence the 9.
         s.Fixtures[0].Fixed = std::vector<FixedValue>{{8, 1}};
       },
       "조명 ‘PAR 01’의 고정 값 채널(9)이 채널 순서 밖에 있습니다"},
      {"fixed before the layout",
       [](Show& s) {
         s.Fixtures[1].Fixed = std::vector<FixedValue>{{-1, 1}};
       },
       "조명 ‘PAR 02’의 고정 값 채널(0)이 채널 순서 밖에 있습니다"},
      {"fixed on a colour channel",
       [](Show& s) {
         // Offset 1 is the R of "DRGBW---", the second channel in the message.
         s.Fixtures[0].Fixed = std::vector<FixedValue>{{1, 10}};
       },
       "조명 ‘PAR 01’의 2번째 채널은 - 채널이 아니라 고정 값을 줄 수 없습니다"},
      {"fixed 256",
       [](Show& s) {
         s.Fixtures[0].Fixed = std::vector<FixedValue>{{6, 256}};
       },
       "조명 ‘PAR 01’의 고정 값은 0–255 사이로 입력하세요"},
      {"fixed -1",
       [](Show& s) {
         s.Fixtures[0].Fixed = std::vector<FixedValue>{{6, -1}};
       },
       "조명 ‘PAR 01’의 고정 값은 0–255 사이로 입력하세요"},
      {"fixed twice",
       [](Show& s) {
         // The values differ, but a repeated offset alone is the fault.
         s.Fixtures[0].Fixed = std::vector<FixedValue>{{6, 1}, {6, 2}};
       },
       "조명 ‘PAR 01’의 7번째 채널에 고정 값이 두 번 있습니다"},
      {"an overlap is found before a later fixture's fixed value",
       [](Show& s) {
         // The second fixture carries both faults, so this pins the order of the checks: the
         // overlap must be the one reported.
         s.Fixtures[1].Address = 8;
         s.Fixtures[1].Fixed = std::vector<FixedValue>{{0, 1}};
       },
       "A008 채널이 겹칩니다"},
      {"beats 3",
       [](Show& s) {
         s.Presets.push_back(presetFor(s, {3, 0}));
       },
       bpm},
      {"auto without beats",
       [](Show& s) {
         // A tempo of 120 with 0 beats is refused, though 120 lies within the range.
         s.Presets.push_back(presetFor(s, {0, 120}));
       },
       bpm},
      {"auto 29",
       [](Show& s) {
         s.Presets.push_back(presetFor(s, {1, 29}));
       },
       bpm},
      {"beats 8 auto 240",
       [](Show& s) {
         s.Presets.push_back(presetFor(s, {8, 240}));
       },
       nullptr},
      {"preset without timing",
       [](Show& s) {
         // Leaves one timing for two groups.
         Preset p = presetFor(s, {});
         p.Timing.pop_back();
         s.Presets.push_back(p);
       },
       "프리셋 이름과 그룹 구성을 확인하세요"},
      {"65 presets",
       [](Show& s) {
         // Every preset is well formed, so only the count, one above 64, can fail.
         for (int i = 0; i < 65; ++i) s.Presets.push_back(presetFor(s, {}));
       },
       "프리셋은 최대 64개까지 저장할 수 있습니다"},
      {"speed 0", [](Show& s) { s.Scenes[3].Looks[0].Speed = 0; }, looks},
      {"short colour", [](Show& s) { s.Looks[0].Color = "#fff"; }, looks},
      {"unknown effect", [](Show& s) { s.Looks[0].FX = "strobe"; }, looks},
      {"bad icon", [](Show& s) { s.Scenes[0].Icon = "Orbit"; }, layout},
      {"three live looks for two groups", [](Show& s) { s.Looks.push_back(s.Looks[0]); }, layout},
      {"cue without preset",
       [](Show& s) {
         s.Cues.push_back({"C", 0, 0});
       },
       "1번 큐의 이름, 프리셋, 전환 시간(0–60초)을 확인하세요"},
      {"second cue fade 60001",
       [](Show& s) {
         // Cues name presets from 1, so one preset has to exist. The first cue's 60000 is still
         // allowed, which is why the message names cue 2.
         s.Presets.push_back(presetFor(s, {}));
         s.Cues.push_back({"C", 1, 60000});
         s.Cues.push_back({"D", 1, 60001});
       },
       "2번 큐의 이름, 프리셋, 전환 시간(0–60초)을 확인하세요"},
      {"cue word on a dock slot", [](Show& s) { s.Keys[0] = "cue-go"; }, key},
      {"cue word on a pad button", [](Show& s) { s.Keys[15] = "cue-go"; }, nullptr},
      {"scene 16 of 15", [](Show& s) { s.Keys[3] = "16"; }, key},
      {"leading zero", [](Show& s) { s.Keys[3] = "01"; }, key},
      {"leading space", [](Show& s) { s.Keys[3] = " 1"; }, key},
      {"fixed words", [](Show& s) { s.Keys[2] = "rightdown"; }, nullptr},
      {"overlong form in a group name", [](Show& s) { s.Groups[1] = "a\xC0\x80"; },
       "2번 그룹 이름에 읽을 수 없는 글자(UTF-8이 아닌 바이트)가 있습니다"},
      {"surrogate in a scene name", [](Show& s) { s.Scenes[2].Name = "\xED\xA0\x80"; },
       "3번 씬 이름에 읽을 수 없는 글자(UTF-8이 아닌 바이트)가 있습니다"},
      {"cut-off sequence in a cue name",
       [](Show& s) {
         // The preset makes the cue's reference valid, leaving the name as the only fault: its
         // last two bytes begin a three-byte sequence that never ends.
         s.Presets.push_back(presetFor(s, {}));
         s.Cues.push_back({"큐\xEA\xB0", 1, 0});
       },
       "1번 큐 이름에 읽을 수 없는 글자(UTF-8이 아닌 바이트)가 있습니다"},
      {"group name reported before overlap",
       [](Show& s) {
         s.Groups[0] = "";
         s.Fixtures[1].Address = 8;
       },
       group},
  };
  for (const auto& c : cases) {
    // A new show for each case keeps one change from leaking into the next.
    Show s = defaults();
    c.change(s);
    auto r = validate(s);
    if (c.message == nullptr) {
      EXPECT_TRUE(r) << c.what << ": " << r.error().text();
    } else {
      // Stops the whole test, because error() may not be read from a result that succeeded; later
      // cases then do not run.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().text(), c.message) << c.what;
    }
  }
}

TEST(ShowJSON, WritesFieldOrderNullListsAndEscapes) {
  Show s = defaults();
  s.Groups[0] = "<a & b>";
  std::string text = json::encode(toJSON(s), 2);
  // rfind with position 0 can match only at the very start, so this asserts a prefix. The angle
  // brackets and ampersand are escaped, while Korean text stays as it is.
  EXPECT_EQ(
      text.rfind("{\n  \"StandardDock\": false,\n  \"BackgroundLogo\": false,\n  \"Groups\": [\n"
                 "    \"\\u003ca \\u0026 b\\u003e\",\n    \"오른쪽 조명\"\n  ],",
                 0),
      0u)
      << text.substr(0, 200);
  EXPECT_NE(text.find("\"Presets\": null,\n  \"Cues\": null,\n  \"Keys\": ["), std::string::npos);
  EXPECT_TRUE(text.ends_with("\"Active\": 1\n}"));

  // Nested records keep their own field order too.
  Show small;
  small.Fixtures = {{"F", 1, "D", 0}};
  small.Scenes = {Scene{"S", "sun", List<Look>{Look{"#010203", 1, 2, "wave", 3, true}}}};
  // The looks are left unset on purpose, to show null inside a nested record.
  small.Presets = {Preset{"P", {}, List<Timing>{Timing{4, 90}}}};
  small.Cues = {Cue{"C", 1, 500}};
  std::string compact = json::encode(toJSON(small));
  for (const char* part : {
           R"("Fixtures":[{"Name":"F","Address":1,"Layout":"D","Group":0}])",
           R"("Scenes":[{"Name":"S","Icon":"sun","Looks":[{"Color":"#010203","Level":1,)"
           R"("White":2,"FX":"wave","Speed":3,"Muted":true}]}])",
           R"("Presets":[{"Name":"P","Looks":null,"Timing":[{"Beats":4,"AutoBPM":90}]}])",
           R"("Cues":[{"Name":"C","Preset":1,"Fade":500}])",
       }) {
    EXPECT_NE(compact.find(part), std::string::npos) << part << "\n" << compact;
  }
}

TEST(ShowJSON, RoundTrip) {
  Show s = defaults();
  s.Presets.push_back(presetFor(s, {2, 90}));
  s.Cues.push_back({"첫 큐", 1, 1500});
  auto doc = json::parse(json::encode(toJSON(s)));
  ASSERT_TRUE(doc);
  // Starts from an empty show, not the example, so a field that was not read cannot match by luck.
  Show back;
  ASSERT_TRUE(fromJSON(*doc, back));
  EXPECT_EQ(back, s);
}

// Parses and fills an empty show, passing on the error of whichever step fails. Keys missing from
// the text therefore keep the values of Show{}, not those of defaults().
Result<Show> read(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error());
  Show s;
  if (auto r = fromJSON(*doc, s); !r) return std::unexpected(r.error());
  return s;
}

TEST(ShowJSON, ReadingRules) {
  // Keys match in any letter case and unknown ones are skipped; null leaves a list absent, while
  // [] makes it present.
  auto s = read(R"({"master": 50, "FADE": 10, "Unknown": [1], "Cues": null, "Scenes": [],
                    "Keys": ["1","2"], "Looks": [{"color": "#000000", "muted": true}]})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Master, 50);
  EXPECT_EQ(s->Fade, 10);
  EXPECT_FALSE(s->Cues.present());
  EXPECT_TRUE(s->Scenes.present());
  EXPECT_EQ(s->Keys[1], "2");
  // Only two keys were given; the remaining slots stay empty.
  EXPECT_EQ(s->Keys[46], "");
  EXPECT_EQ(s->Looks[0], (Look{"#000000", 0, 0, "", 0, true}));

  std::vector<std::string> keys(50, "black");
  std::string longKeys = "{\"Keys\": [";
  for (std::size_t i = 0; i < keys.size(); ++i) longKeys += (i ? ",\"" : "\"") + keys[i] + "\"";
  longKeys += "]}";
  auto cut = read(longKeys);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Keys[46], "black");

  // A later null for a list, under any spelling, leaves it absent: no scenes list at all.
  auto nulled =
      read(R"({"Scenes": [], "scenes": null, "Presets": [{"Name": "P"}], "PRESETS": null})");
  ASSERT_TRUE(nulled);
  EXPECT_FALSE(nulled->Scenes.present());
  EXPECT_FALSE(nulled->Presets.present());

  // Whole numbers are judged by how they are written: 1.0 and 1e2 are refused although their
  // values are whole. Strings and numbers are not converted into each other, and the top level
  // must be an object.
  for (const char* bad :
       {R"({"Master": 1.5})", R"({"Master": 1.0})", R"({"Master": "80"})", R"({"Groups": "a"})",
        R"({"Keys": [1]})", R"({"StandardDock": 1})", R"([])", R"({"Master": 1e2})"}) {
    EXPECT_FALSE(read(bad)) << bad;
  }
}

}  // namespace
}  // namespace vedad
