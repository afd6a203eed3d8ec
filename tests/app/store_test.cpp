/*
 * Checks how the app loads its show from a file and writes it back. A test may first put text at
 * the path; newApp loads it, and lock gives access to the running engine and the state of saving.
 * The test then changes the engine, calls changed() so that the change counts as unsaved, and has
 * saveNow try a save at once. The file, Dirty and the save error then tell how it went. The lock
 * is held while saveNow runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.hpp"
#include "base/json.hpp"
#include "show/show_json.hpp"
#include "support/saving.hpp"
#include "support/temp_dir.hpp"

namespace vedad {
namespace {

namespace fs = std::filesystem;

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folder.path();
    path = (dir / "Talvik" / "show.json").string();
  }
  void put(const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string contents() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  test::TempDir folder{"vedad-store-"};
  fs::path dir;
  std::string path;
};

TEST_F(Store, FirstStartWritesOnlyAfterAChange) {
  auto app = newApp(path);
  {
    auto live = app->lock();
    EXPECT_EQ(live->Engine.Rev, 1u);
    EXPECT_EQ(live->Save.Error, "");
    // Compares just the Show part of the engine, without running state such as Rev.
    EXPECT_EQ(static_cast<const Show&>(live->Engine), defaults());
    test::saveNow(*app, *live);
    EXPECT_FALSE(fs::exists(fs::path(path).parent_path())) << "the folder is created on first save";

    live->Engine.Master = 55;
    live->Engine.changed();
    EXPECT_EQ(live->Engine.Rev, 2u);
    test::saveNow(*app, *live);
    EXPECT_FALSE(live->Engine.Dirty);
    std::string text = contents();
    EXPECT_TRUE(text.starts_with("{\n  \"StandardDock\": false,")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with("\n}")) << "no newline at the end";
    EXPECT_NE(text.find("\"Master\": 55"), std::string::npos);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
#ifndef _WIN32
    // Masked to the permission bits: the file must be 0600 and its folder 0700, so that other
    // users cannot read the show.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
#endif
  }
  // A second start reads the saved show back, with a fresh revision.
  auto again = newApp(path);
  // The lock taken here lasts until the end of the statement, so the next line can take it again.
  EXPECT_EQ(again->lock()->Engine.Master, 55);
  EXPECT_EQ(again->lock()->Engine.Rev, 1u);
}

TEST_F(Store, UnusableFileIsProtected) {
  Show s = defaults();
  s.Master = 150;
  std::string master150 = json::encode(toJSON(s), 2);
  // Three ways to be unusable: broken JSON, well-formed JSON with Master out of range at 150, and
  // JSON that is not an object.
  for (const std::string& bad : {std::string("{"), master150, std::string("[1, 2]")}) {
    put(bad);
    auto app = newApp(path);
    auto live = app->lock();
    EXPECT_EQ(live->Save.Error, kLoadMessage) << bad;
    EXPECT_EQ(live->Engine.Master, 80) << "the example show runs";
    EXPECT_EQ(live->Save.Path, "");
    for (int i = 0; i < 3; ++i) {
      live->Engine.changed();
      test::saveNow(*app, *live);
    }
    EXPECT_EQ(contents(), bad) << "the file is never touched in that run";
    EXPECT_EQ(live->Save.Error, kLoadMessage);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

TEST_F(Store, MissingPresetsLoadEmptyAndAreWrittenAsNull) {
  Show s = defaults();
  s.Presets = List<Preset>(std::vector<Preset>{});
  std::string text =
      "{\"Groups\":[\"g\"],\"Fixtures\":[{\"Name\":\"f\",\"Address\":1,\"Layout\":\"D\","
      "\"Group\":0}],\"Looks\":[{\"Color\":\"#ffffff\",\"Level\":1,\"White\":0,\"FX\":\"none\","
      "\"Speed\":1,\"Muted\":false}],\"Scenes\":[],\"Master\":10}";
  put(text);
  auto app = newApp(path);
  auto live = app->lock();
  EXPECT_EQ(live->Save.Error, "");
  EXPECT_TRUE(live->Engine.Presets.empty());
  live->Engine.changed();
  test::saveNow(*app, *live);
  // The text above leaves out Presets but gives an empty Scenes list, and the saved file keeps the
  // two apart: null and [].
  EXPECT_NE(contents().find("\"Presets\": null"), std::string::npos);
  EXPECT_NE(contents().find("\"Scenes\": []"), std::string::npos);
}

TEST_F(Store, FailedSaveKeepsTheChangeAndRecovers) {
  auto app = newApp(path);
  auto live = app->lock();
  // A plain file where the folder should be makes every save fail, for any user (even root,
  // whom a read-only folder would not stop).
  std::ofstream(dir / "Talvik") << "in the way";
  live->Engine.changed();
  test::saveNow(*app, *live);
  EXPECT_NE(live->Save.Error, "");
  EXPECT_TRUE(live->Engine.Dirty);
  // No new changed() here: Dirty, still set after the failed save, is enough for another try, and
  // for the one that succeeds once the way is clear.
  test::saveNow(*app, *live);
  EXPECT_TRUE(live->Engine.Dirty) << "retried and still failing";

  fs::remove(dir / "Talvik");
  test::saveNow(*app, *live);
  EXPECT_EQ(live->Save.Error, "");
  EXPECT_FALSE(live->Engine.Dirty);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(Store, PlayheadsStartOnTheSavedScene) {
  {
    // The inner block ends the first app, its lock released before it, so the second app has to
    // take the scene from the file.
    auto app = newApp(path);
    auto live = app->lock();
    live->Engine.Active = 4;
    live->Engine.changed();
    test::saveNow(*app, *live);
  }
  auto app = newApp(path);
  auto live = app->lock();
  for (const Playhead& p : live->Engine.Tracks) EXPECT_EQ(p.Active, 4);
  // Playheads far apart in the list share one start time, so they begin in step.
  EXPECT_EQ(live->Engine.Tracks[0].Start, live->Engine.Tracks[64].Start);
}

}  // namespace
}  // namespace vedad
