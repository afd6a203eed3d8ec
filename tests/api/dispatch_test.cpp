// The dispatcher over real HTTP, with the live record inspected in between.
#include <functional>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "base/json.hpp"
#include "server_fixture.hpp"
#include "show/show_json.hpp"

namespace vedad::test {
namespace {

using Dispatch = Served;
using Edit = std::function<void(Show&)>;

// The tests put the live record into a known state with playing(), send a whole edited show, then
// read the same record through peek() to see what the dispatcher reset and what it left running.
class Config : public Served {
 protected:
  // A "config" request built on the live show with the edit applied, sent with rev.
  Reply send(const Edit& edit, std::optional<uint64_t> rev = std::nullopt) {
    // The body outlives the block below, but the lock does not: it has to be released before
    // postAPI, since the request it sends works on the same record.
    boost::json::object body;
    {
      auto live = app_->lock();
      // This copies the Show part out of the running engine, so the edit reaches the live record
      // only if the dispatcher accepts the request.
      Show show = live->Engine;
      edit(show);
      body["Op"] = "config";
      body["Config"] = toJSON(show);
      // The revision is read under the same lock as the show, so the two belong together. An
      // explicit 0 still counts as given and makes the request stale against revision 1.
      body["Rev"] = rev.value_or(live->Engine.Rev);
    }
    return postAPI(json::encode(body));
  }

  // The rig plays scene 3 with group tempos running and a preset and cue in use.
  void playing() {
    // Writing straight into the record leaves Rev at 1 and Dirty unset, which the tests rely on
    // when they expect 1 after a refusal and 2 after an accepted change.
    auto live = app_->lock();
    live->Engine.Active = 3;
    for (Playhead& p : live->Engine.Tracks) p.Active = 3;
    live->Engine.Presets = List<Preset>{Preset{"P", live->Engine.Looks, {Timing{}, Timing{}}}};
    live->Engine.Cues = List<Cue>{Cue{"C", 1, 0}};
    for (int g : {0, 1}) {
      live->Engine.GroupTempos[static_cast<std::size_t>(g)] = Tempo::standard();
      live->Engine.GroupTempos[static_cast<std::size_t>(g)].Running = true;
    }
    // These numbers count from 1: with one preset and one cue, 1 is the first of each, and 0 is
    // what a reset leaves.
    live->Engine.ActivePreset = 1;
    live->Engine.Cursor = 1;
    live->Engine.LastCue = 1;
    // Both values differ from what a patch change leaves (tab 3, page 0), so a reset shows.
    live->Dock.Tab = 5;
    live->Dock.Page[5] = 1;
  }
};

TEST_F(Config, RefusedShowsChangeNothing) {
  playing();
  // The assignment keeps a copy of the Show part to compare with after each refusal.
  const Show before = peek()->Engine;
  struct {
    const char* what;
    Edit edit;
    std::optional<uint64_t> rev;
    std::string reply;
  } const cases[] = {
      {"old revision", [](Show& s) { s.Master = 10; }, 0,
       "설정이 변경되어 새로 불러왔습니다. 다시 시도하세요\n"},
      {"invalid show", [](Show& s) { s.Master = 150; }, std::nullopt, ""},
      {"rename while the output runs", [](Show& s) { s.Groups[0] = "무대"; }, std::nullopt,
       "출력 중에는 조명 패치를 변경할 수 없습니다\n"},
  };
  // A port name is what marks the output as running. Without it the rename would be accepted, as
  // in the patch test below.
  peek()->Output.Port = "/dev/ttyUSB0";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = send(c.edit, c.rev);
    EXPECT_EQ(r.status, 400);
    // The invalid show has no expected text, so just its status is checked.
    if (!c.reply.empty()) {
      EXPECT_EQ(r.body, c.reply);
    }
    // The record is taken inside the loop body so that it is let go before the next send() needs
    // it.
    auto live = peek();
    EXPECT_EQ(live->Engine.Rev, 1u);
    EXPECT_FALSE(live->Engine.Dirty);
    EXPECT_EQ(static_cast<const Show&>(live->Engine), before);
    EXPECT_EQ(live->Engine.Tracks[1].Active, 3);
    EXPECT_EQ(live->Dock.Tab, 5);
  }
  // The revision is current here, so the missing Config alone decides the answer.
  EXPECT_EQ(postAPI(R"({"Op":"config","Rev":1})").body, "설정 없음\n");
}

TEST_F(Config, MasterOnlyTouchesNothingElse) {
  playing();
  ASSERT_EQ(send([](Show& s) { s.Master = 55; }).status, 200);
  auto live = peek();
  EXPECT_EQ(live->Engine.Master, 55);
  EXPECT_EQ(live->Engine.Rev, 2u);
  EXPECT_TRUE(live->Engine.Dirty);
  EXPECT_EQ(live->Dock.ArtID, 1u);
  EXPECT_EQ(live->Engine.ActivePreset, 1);
  EXPECT_EQ(live->Engine.Cursor, 1);
  EXPECT_TRUE(live->Engine.GroupTempos[0].Running);
  for (const Playhead& p : live->Engine.Tracks) EXPECT_EQ(p.Active, 3);
}

TEST_F(Config, ColourChangeRestartsOnlyThatGroup) {
  playing();
  {
    auto live = peek();
    for (Playhead& p : live->Engine.Tracks) p.Duration = std::chrono::seconds(1);  // mid-fade
  }
  ASSERT_EQ(send([](Show& s) { s.Looks[0].Color = "#123456"; }).status, 200);
  auto live = peek();
  // Tracks 1 and 2 follow groups 0 and 1, so a new colour in Looks[0] cuts the fade of track 1 to
  // zero and gives it a start time, while track 2 keeps its one-second fade.
  EXPECT_EQ(live->Engine.Tracks[1].Duration, Duration{0});
  EXPECT_NE(live->Engine.Tracks[1].Start, Instant{});
  EXPECT_EQ(live->Engine.Tracks[2].Duration, std::chrono::seconds(1));
  // The restarted playheads take the show's active scene again with everyone else.
  for (const Playhead& p : live->Engine.Tracks) EXPECT_EQ(p.Active, 3);
  EXPECT_FALSE(live->Engine.GroupTempos[0].Running);
  EXPECT_TRUE(live->Engine.GroupTempos[1].Running);
  // The changed look no longer matches the preset, so no preset counts as active.
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  EXPECT_EQ(live->Dock.ArtID, 1u);  // the key pictures stay valid
}

TEST_F(Config, LevelOnlyEndsTheActivePresetButStopsNothing) {
  playing();
  ASSERT_EQ(send([](Show& s) { s.Looks[1].Level = 10; }).status, 200);
  auto live = peek();
  // A level change ends the preset just as a colour change does, but the group's tempo, playheads
  // and cue position carry on.
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  EXPECT_TRUE(live->Engine.GroupTempos[1].Running);
  EXPECT_EQ(live->Engine.Tracks[2].Active, 3);
  EXPECT_EQ(live->Engine.Cursor, 1);
}

TEST_F(Config, PatchChangeResetsNavigationTempoAndPlayheads) {
  playing();
  {
    auto live = peek();
    for (Playhead& p : live->Engine.Tracks) p.Duration = std::chrono::seconds(1);
    // One group held dark and a target of 2 both refer to groups by number, so the new patch has
    // to clear them.
    live->Engine.Held[1] = true;
    live->Engine.Target = 2;
  }
  ASSERT_EQ(send([](Show& s) { s.Groups[1] = "무대"; }).status, 200);
  auto live = peek();
  EXPECT_EQ(live->Dock.Tab, 3);
  EXPECT_EQ(live->Engine.Target, 0);
  EXPECT_EQ(live->Dock.Page[5], 0);
  // The group tempo is emptied to 0 here, and the main tempo below ends at 120.
  EXPECT_EQ(live->Engine.GroupTempos[0].BPM, 0);
  EXPECT_FALSE(live->Engine.GroupTempos[0].Running);
  EXPECT_TRUE(live->Engine.Black);  // a group was held dark: the whole rig stays dark
  EXPECT_FALSE(live->Engine.Held[1]);
  EXPECT_EQ(live->Engine.Tempo.BPM, 120);
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  EXPECT_EQ(live->Engine.Cursor, 0);
  EXPECT_EQ(live->Engine.LastCue, 0);
  EXPECT_EQ(live->Dock.ArtID, 2u);
  for (const Playhead& p : live->Engine.Tracks) {
    EXPECT_EQ(p.Active, 3);
    EXPECT_EQ(p.Duration, Duration{0});
  }
}

TEST_F(Config, NewSceneRepaintsKeysAndMovesEveryPlayhead) {
  playing();
  // The picture is set beforehand so that its removal can be seen.
  peek()->Dock.Art = Artwork{};
  // The start time is copied now, because the check below is that a scene change leaves it alone.
  Instant started = peek()->Engine.Tracks[1].Start;
  ASSERT_EQ(send([](Show& s) {
              s.Scenes.push_back(s.Scenes[0]);
              s.Active = 16;
            }).status,
            200);
  auto live = peek();
  EXPECT_EQ(live->Dock.ArtID, 2u);
  EXPECT_FALSE(live->Dock.Art.has_value());
  for (const Playhead& p : live->Engine.Tracks) EXPECT_EQ(p.Active, 16);
  EXPECT_EQ(live->Engine.Tracks[1].Start, started);  // the effect phase runs on
  EXPECT_TRUE(live->Engine.GroupTempos[0].Running);
}

TEST_F(Config, ChangedCuesPutTheFirstCueOnStandby) {
  playing();
  ASSERT_EQ(send([](Show& s) { s.Cues[0].Fade = 500; }).status, 200);
  EXPECT_EQ(peek()->Engine.Cursor, 0);
  EXPECT_EQ(peek()->Engine.LastCue, 0);
  // Changing a cue resets the cue position alone: the preset stays active, though the key pictures
  // get a new ArtID.
  EXPECT_EQ(peek()->Engine.ActivePreset, 1);
  EXPECT_EQ(peek()->Dock.ArtID, 2u);
}

TEST_F(Dispatch, ASecondQuitIsAcceptedAndChangesNothing) {
  EXPECT_EQ(postAPI(R"({"Op":"quit"})").status, 200);
  EXPECT_EQ(postAPI(R"({"Op":"quit"})").status, 200);
  // post() returns false while a reason is pending, so this shows that the first quit was kept.
  // wait() then yields that first reason, not the interrupt.
  EXPECT_FALSE(app_->Quit.post(StopReason::interrupt)) << "the first quit is still pending";
  EXPECT_EQ(app_->Quit.wait(), StopReason::quit);
}

TEST_F(Dispatch, GroupIndexBounds) {
  struct {
    // The index is 64 bits wide for the last case: 1 << 32 cut to 32 bits would be 0, which is
    // accepted, so the 400 shows that the range is checked on the full value.
    int64_t index;
    int status;
  } const cases[] = {{-1, 400}, {0, 200}, {2, 200}, {3, 400}, {int64_t{1} << 32, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    Reply r = postAPI(R"({"Op":"group","Key":"#102030","Index":)" + std::to_string(c.index) + "}");
    EXPECT_EQ(r.status, c.status);
    if (c.status == 400) {
      EXPECT_EQ(r.body, "조명 그룹을 확인하세요\n");
    }
  }
  // Groups count from 1 in requests, so index 2 reaches Looks[1].
  EXPECT_EQ(peek()->Engine.Looks[1].Color, "#102030");
}

TEST_F(Dispatch, OperationsReachTheirOwners) {
  Reply r = postAPI(R"({"Op":"trigger","Key":"black"})");
  EXPECT_EQ(stateOf(r).at("Black"), true);
  // Index 0 addresses the master here, as the reply's Config shows.
  r = postAPI(R"({"Op":"brightness","Index":0,"Key":"level:40"})");
  EXPECT_EQ(stateOf(r).at("Config").at("Master"), 40);
  r = postAPI(R"({"Op":"target","Index":2})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(peek()->Engine.Target, 2);
}

// A serial port that takes every write.
class Sink : public Serial {
 public:
  Status sendBreak() override { return {}; }
  Status close() override { return {}; }
  // Reporting the full length means the sender never sees a short write.
  Result<std::size_t> write(std::span<const uint8_t> bytes) override { return bytes.size(); }
};

class Output : public Served {
 protected:
  // Scan and Open are replaced, so starting the output needs no device. Open ignores its arguments
  // and makes a new Sink per call.
  Output()
      : Served(Ports{.Scan = [] { return std::vector<std::string>{"/dev/ttyUSB0"}; },
                     .Open = [](const std::string&, const std::string&) -> Result<SerialPtr> {
                       return std::make_shared<Sink>();
                     },
                     .Hid = {}}) {}
};

TEST_F(Output, StartRenameRefusedStop) {
  EXPECT_EQ(get("/ports").body, "[\"/dev/ttyUSB0\"]\n");
  auto state = stateOf(postAPI(R"({"Op":"start","Port":"/dev/ttyUSB0","Mode":"open"})"));
  EXPECT_EQ(state.at("Port"), "/dev/ttyUSB0");
  EXPECT_EQ(state.at("Mode"), "open");
  // Starting the output leaves the rig black.
  EXPECT_EQ(state.at("Black"), true);

  // The request is built from the start reply, as a client would do it, and sent twice unchanged.
  // That works because neither the refusal nor the stop raises the revision.
  boost::json::object config{
      {"Op", "config"}, {"Rev", state.at("Rev")}, {"Config", state.at("Config")}};
  config["Config"].as_object()["Groups"].as_array()[0] = "무대";
  Reply refused = postAPI(json::encode(config));
  EXPECT_EQ(refused.body, "출력 중에는 조명 패치를 변경할 수 없습니다\n");

  state = stateOf(postAPI(R"({"Op":"stop"})"));
  EXPECT_EQ(state.at("Port"), "");
  EXPECT_EQ(postAPI(json::encode(config)).status, 200);
}

TEST_F(Dispatch, PadRunsTheTileShownNow) {
  // Pads run from 0 to 14, so 15 is the first index out of range.
  EXPECT_EQ(postAPI(R"({"Op":"pad","Index":15})").body, "버튼 범위 오류\n");
  const std::string action = peek()->Dock.Input.Last;
  auto state = stateOf(postAPI(R"({"Op":"pad","Index":0})"));
  EXPECT_EQ(peek()->Dock.Input.Last, action);  // the input status is the devices' own
  EXPECT_EQ(state.at("Panel").at("Tab"), peek()->Dock.Tab);
}

}  // namespace
}  // namespace vedad::test
