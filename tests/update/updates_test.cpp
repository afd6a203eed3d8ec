/*
 * Runs the updater's start, its address setting and its check loop without network or real
 * installation. Install builds a temporary folder with a record and, where a case wants one, a
 * staged release, and its host records each CheckPlan instead of starting a checker. beginUpdates
 * comes first: it reads the record and either hands over to the staged setup program, starts
 * checks, waits for an address or leaves updates off. configureUpdates then works on the waiting
 * state that beginUpdates left. The runChecks test needs no Install and drives the loop through
 * two callbacks, so no real time passes.
 */
#include "update/updates.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/build_version.hpp"
#include "base/json.hpp"
#include "support.hpp"
#include "update/schedule.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// The installation's record is this file only on Linux; on Windows it is the uninstall key,
// which tests/windows covers.
#ifndef _WIN32
const std::string kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// An installation in a temporary folder, with the checker start recorded instead of run.
struct Install {
  // Declared first because the initializers below run in declaration order and build their paths
  // from it.
  test::TempDir dir;
  std::string location = dir / "Install";
  std::string folder = dir / "cache/KR570 Vedad/Updates";
  std::string recordPath = dir / "config/KR570Vodur/uninstall.json";
  std::vector<CheckPlan> started;
  // The callback captures this, so an Install has to stay where it was constructed.
  UpdateHost host{.Executable = dir / "install/KR570-Vedad",  // other letter case
                  .ConfigDir = dir / "config",
                  .CacheDir = dir / "cache",
                  .StartChecks = [this](App&, CheckPlan plan) { started.push_back(plan); }};
  std::unique_ptr<App> app = newApp("");

  // Replaces the whole record, so a value that a case leaves out is absent from the file, not
  // empty.
  void record(const std::vector<std::pair<std::string, std::string>>& values) {
    boost::json::object o;
    for (const auto& [k, v] : values) o[k] = v;
    test::writeText(recordPath, json::encode(o));
  }
  // Writes a release as a finished download would leave it. kHash is a constant and not computed
  // from the script; the "accept" verifier exits 0 without looking at it.
  void stage(const std::string& version) {
    test::writeText(folder + "/latest.json",
                    R"({"version":")" + version + R"(","sha256":")" + kHash + "\"}");
    // The / binds tighter than +, so the path is joined before it goes between the quotes. The
    // last argument makes the script executable.
    test::writeText(folder + "/" + kSetupName,
                    "#!/bin/sh\necho \"$*\" > '" + dir / "handed-over" + "'\n", true);
  }
};

TEST(BeginUpdates, DecidesFromRecordAndStagedRelease) {
  struct Case {
    const char* name;
    std::function<void(Install&)> setup;
    bool handedOver;
    std::string version;
    std::string status;
    bool checks;
    // Compared as a whole with the folder's listing, so leftover files and wrongly deleted ones
    // both fail the case.
    std::vector<std::string> left;  // files left in the update folder
  };
  auto installed = [](std::string base, std::string verifier = "") {
    // Captures copies, since the returned setup runs after installed() has ended. The verifier is
    // given by file name because its folder exists only once the case has its Install.
    return [base, verifier](Install& in) {
      in.record({{"InstallLocation", in.location},
                 {"DisplayVersion", "1.2.9"},
                 {"UpdateBase", base},
                 {"Verifier", verifier.empty() ? "" : in.dir / verifier}});
      // Written even when the record names no verifier, so those cases differ in the record alone.
      test::writeText(in.dir / "accept", "#!/bin/sh\nexit 0\n", true);
    };
  };
  // Nothing connects to this address. The slash at the end matters: the plan must carry the
  // recorded address unchanged.
  const std::string base = "https://127.0.0.1:1/rel/";
  const std::vector<std::string> both{kSetupName, "latest.json"};
  const Case cases[] = {
      {"no record", [](Install&) {}, false, "", "", false, {}},
      {"other folder",
       [](Install& in) {
         // The record describes an installation in another folder, so even its version must not be
         // taken over.
         in.record({{"InstallLocation", in.dir / "elsewhere"}, {"DisplayVersion", "1.2.9"}});
       },
       false,
       "",
       "",
       false,
       {}},
      {"no address", installed(""), false, "1.2.9", kStatusWaiting, false, {}},
      {"no version recorded: this build's",
       [](Install& in) {
         in.record({{"InstallLocation", in.location}});
       },
       false,
       std::string(kBuildVersion),
       kStatusWaiting,
       false,
       {}},
      {"plain http", installed("http://127.0.0.1/rel"), false, "1.2.9", kStatusWaiting, false, {}},
      {"nothing staged", installed(base), false, "1.2.9", kStatusChecking, true, {}},
      {"leftover program",
       [&](Install& in) {
         // Staging and then deleting the manifest leaves a setup program without a version or
         // hash; it has to be removed before checks start.
         installed(base)(in);
         in.stage("1.3.0");
         std::filesystem::remove(in.folder + "/latest.json");
       },
       false,
       "1.2.9",
       kStatusChecking,
       true,
       {}},
      {"staged not newer",
       [&](Install& in) {
         // Equal versions, 1.2.9 and 1.2.9, do not count as newer, even with a verifier that would
         // accept.
         installed(base, "accept")(in);
         in.stage("1.2.9");
       },
       false,
       "1.2.9",
       kStatusChecking,
       true,
       {}},
      {"staged manifest too long",
       [&](Install& in) {
         installed(base, "accept")(in);
         in.stage("1.3.0");
         // Overwrites the manifest from stage() with 4097 bytes while the setup program stays, so
         // the case shows that both get removed.
         test::writeText(in.folder + "/latest.json", std::string(4097, ' '));
       },
       false,
       "1.2.9",
       kStatusChecking,
       true,
       {}},
      {"staged without verifier",
       [&](Install& in) {
         // 1.3.0 is newer than 1.2.9, but without a verifier it is discarded instead of started.
         installed(base)(in);
         in.stage("1.3.0");
       },
       false,
       "1.2.9",
       kStatusChecking,
       true,
       {}},
      {"manifest unreadable",
       [&](Install& in) {
         installed(base, "accept")(in);
         in.stage("1.3.0");
         std::filesystem::remove(in.folder + "/latest.json");
         // A folder in the manifest's place makes reading fail although the name exists. Here both
         // entries stay, whereas a missing or rejected manifest has the release removed.
         std::filesystem::create_directory(in.folder + "/latest.json");
       },
       false, "1.2.9", kStatusChecking, true, both},
      {"staged newer",
       [&](Install& in) {
         // The one case that hands over: the manifest goes, the setup program stays, and no check
         // starts.
         installed(base, "accept")(in);
         in.stage("1.3.0");
       },
       true,
       "1.2.9",
       "",
       false,
       {kSetupName}},
  };
  for (const auto& c : cases) {
    Install in;
    c.setup(in);
    bool handedOver = beginUpdates(*in.app, in.host);
    EXPECT_EQ(handedOver, c.handedOver) << c.name;
    auto live = in.app->lock();
    EXPECT_EQ(live->Updater.Version, c.version) << c.name;
    EXPECT_EQ(live->Updater.Status, c.status) << c.name;
    EXPECT_EQ(live->Updater.NeedsURL, c.status == kStatusWaiting) << c.name;
    EXPECT_EQ(in.started.size(), c.checks ? 1u : 0u) << c.name;
    // The size check above does not stop the test, so an empty list must be ruled out before
    // started[0] is read.
    if (c.checks && !in.started.empty()) {
      EXPECT_EQ(in.started[0].Base, base) << c.name;
      EXPECT_EQ(in.started[0].Folder, in.folder) << c.name;
      EXPECT_EQ(in.started[0].Version, "1.2.9") << c.name;
    }
    EXPECT_EQ(test::names(in.folder), c.left) << c.name;
  }
}

TEST(BeginUpdates, NoCacheFolderLeavesUpdatesOff) {
  Install in;
  in.record({{"InstallLocation", in.location},
             {"DisplayVersion", "1.2.9"},
             {"UpdateBase", "https://127.0.0.1:1/"}});
  // The record holds a usable address, so the empty cache folder alone keeps the checker from
  // starting.
  in.host.CacheDir = "";
  EXPECT_FALSE(beginUpdates(*in.app, in.host));
  auto live = in.app->lock();
  EXPECT_EQ(live->Updater.Version, "1.2.9");
  EXPECT_EQ(live->Updater.Status, "");
  EXPECT_TRUE(in.started.empty());
}

TEST(ConfigureUpdates, StoresOnlyAWantedValidAddress) {
  Install in;
  in.record(
      {{"InstallLocation", in.location}, {"DisplayVersion", "1.2.9"}, {"Verifier", "/opt/verify"}});
  ASSERT_FALSE(beginUpdates(*in.app, in.host));
  const std::string before = test::readText(in.recordPath);

  // One address for each rule: no query, no user part, no space, https only, and at most 512
  // bytes. The prefix is 28 bytes long, so the last one has 28 + 485 = 513.
  const std::string refused[] = {
      "https://updates.example.com/?q=1",
      "https://user@updates.example.com/",
      "https://updates.example.com/a b",
      "http://updates.example.com/",
      "https://updates.example.com/" + std::string(512 - 28 + 1, 'a'),
  };
  auto live = in.app->lock();
  for (const auto& address : refused) {
    auto r = configureUpdates(*in.app, *live, address, in.host);
    ASSERT_FALSE(r) << address;
    EXPECT_EQ(r.error().text(), kBadUpdateBase);
  }
  EXPECT_EQ(test::readText(in.recordPath), before);
  EXPECT_TRUE(live->Updater.NeedsURL);

  // 512 bytes exactly, ending in a slash: stored without it.
  std::string address = "https://updates.example.com/" + std::string(512 - 29, 'a') + "/";
  ASSERT_EQ(address.size(), 512u);
  auto r = configureUpdates(*in.app, *live, address, in.host);
  ASSERT_TRUE(r) << r.error().text();
  address.pop_back();
  auto stored = json::parse(test::readText(in.recordPath));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("UpdateBase").as_string(), address);
  // Storing the address must keep the record's other values.
  EXPECT_EQ(stored->at("Verifier").as_string(), "/opt/verify");
  EXPECT_EQ(std::filesystem::status(in.recordPath).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(live->Updater.NeedsURL);
  EXPECT_EQ(live->Updater.Status, kStatusChecking);
  // Exactly one start also shows that neither beginUpdates nor a refused address started a
  // checker.
  ASSERT_EQ(in.started.size(), 1u);
  EXPECT_EQ(in.started[0].Base, address);
  EXPECT_EQ(in.started[0].Version, "1.2.9");

  // Once an address is stored, every further one is refused.
  EXPECT_FALSE(configureUpdates(*in.app, *live, "https://other.example.com", in.host));
}

TEST(ConfigureUpdates, RecordWriteFailureKeepsWaiting) {
  Install in;
  in.record({{"InstallLocation", in.location}, {"DisplayVersion", "1.2.9"}});
  ASSERT_FALSE(beginUpdates(*in.app, in.host));
  // The address used below is valid; deleting the record is what makes storing it fail. The state
  // must then stay as it was, so that the address can be entered again.
  std::filesystem::remove(in.recordPath);
  auto live = in.app->lock();
  auto r = configureUpdates(*in.app, *live, "https://updates.example.com", in.host);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("uninstall.json"), std::string::npos) << r.error().text();
  EXPECT_TRUE(live->Updater.NeedsURL);
  EXPECT_EQ(live->Updater.Status, kStatusWaiting);
  EXPECT_TRUE(in.started.empty());
}

#endif

TEST(RunChecks, ChecksAtOnceThenEverySixHours) {
  auto app = newApp("");
  // One outcome of each kind: an error, a newly staged version, and an empty string for nothing
  // newer. The status shows kStatusFailed, not the error's own text.
  std::vector<Result<std::string>> outcomes{std::unexpected(Error("업데이트 체크섬 불일치")),
                                            std::string("1.3.0"), std::string()};
  // Shared by both callbacks: the check advances it, and the wait returns false once it reaches 3,
  // which ends the loop before a fourth check could read past the outcomes.
  std::size_t next = 0;
  std::vector<std::string> statuses;
  std::vector<std::chrono::nanoseconds> waits;
  runChecks(
      *app, [&] { return outcomes[next++]; },
      [&](std::chrono::nanoseconds wait) {
        statuses.push_back(app->lock()->Updater.Status);
        waits.push_back(wait);
        return next < outcomes.size();
      });
  EXPECT_EQ(statuses, (std::vector<std::string>{kStatusFailed, std::string("1.3.0") + kStatusStaged,
                                                kStatusCurrent}));
  // A failed check waits the full six hours too, with no quicker retry.
  EXPECT_EQ(waits, std::vector<std::chrono::nanoseconds>(3, 6h));
  EXPECT_EQ(std::string("1.3.0") + kStatusStaged, "1.3.0 다운로드 완료 · 다음 실행 시 자동 설치");
}

}  // namespace
}  // namespace vedad
