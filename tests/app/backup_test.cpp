// Backups of the show: when copies are taken, how they are named and which rotation keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/app.hpp"
#include "app/backups.hpp"
#include "app/frame_clock.hpp"
#include "app/show_replace.hpp"
#include "base/json.hpp"
#include "show/show_json.hpp"
#include "support/saving.hpp"

namespace vedad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string encoded(const Show& s) {
  return showFileText(s);
}

// Gives each test its own folder, named after the process and the test, so runs side by side do
// not touch each other's files. The app sees the fixture's clock as local time, which makes the
// names of the copies predictable.
class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vedad-backup-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir);
    fs::create_directories(dir / "Talvik");
    path = (dir / "Talvik" / "show.json").string();
    folder = dir / "Talvik" / "backups";
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<App> start() {
    Ports ports;
    // Captures the fixture, not the time: a test that moves the clock later changes what an app
    // already started reads.
    ports.LocalNow = [this] { return clock; };
    return newApp(path, std::move(ports));
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and a
  // following start() reads all of it.
  void putShow(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // The names in the backup folder, sorted.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // Iterating over a folder that does not exist would throw; a missing folder counts as no
    // names.
    if (fs::exists(folder)) {
      for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    }
    // Directory order is unspecified. This is plain text order, not age: "...-2-start" comes
    // before "...-start" because '2' sorts before 's'.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir;
  std::string path;
  fs::path folder;
  platform::LocalTime clock{2026, 12, 22, 19, 30, 5};
};

// Each start() whose result is not kept destroys its app at the end of the statement, so the
// checks after it look at what one complete start leaves on disk. The clock stands still
// throughout, which forces the name clash further down.
TEST_F(Backups, EachStartKeepsTheLoadedFileUnlessTheNewestCopyHoldsIt) {
  // No show file: nothing to keep, and the folder is not made.
  start();
  EXPECT_FALSE(fs::exists(folder));

  Show s = defaults();
  s.Master = 40;
  // A file written by hand keeps its own bytes in the copy.
  const std::string text = encoded(s) + "\n\n";
  // The two extra newlines are not what the encoder writes, so a copy made by encoding the loaded
  // show again would differ from this text.
  putShow(text);
  start();
  EXPECT_EQ(names(), std::vector<std::string>{"show-2026-12-22-193005-start.json"});
  EXPECT_EQ(readAll(folder / "show-2026-12-22-193005-start.json"), text);
#ifndef _WIN32
  // Owner-only modes; on Windows the user's own profile folder keeps the copies private.
  EXPECT_EQ(fs::status(folder / "show-2026-12-22-193005-start.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
#endif

  start();
  EXPECT_EQ(names().size(), 1u) << "the same file again adds no copy";

  // Another Master changes the text, so the newest copy no longer matches the file and the next
  // start has to add one.
  s.Master = 41;
  putShow(encoded(s));
  start();
  EXPECT_EQ(names(), (std::vector<std::string>{"show-2026-12-22-193005-2-start.json",
                                               "show-2026-12-22-193005-start.json"}))
      << "a second copy in the same second gets its own name";
  // This is one more start on an unchanged file, so the list still holds two copies.
  auto list = start()->Backups.list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "show-2026-12-22-193005-2-start.json") << "newest first";
  EXPECT_EQ(list[0].Date, "2026-12-22");
  // The sequence number from the name follows the time in brackets; the first copy of a second,
  // sequence 1, shows none.
  EXPECT_EQ(list[0].Time, "19:30:05 (2)");
  EXPECT_EQ(list[1].Time, "19:30:05");
  EXPECT_EQ(list[0].Reason, "start");
  EXPECT_EQ(list[0].Size, encoded(s).size());
  EXPECT_EQ(list[0].Scenes, 15);
  EXPECT_EQ(list[0].Groups, 2);
  EXPECT_TRUE(list[0].Valid);
}

// The show file is a lone "{", which cannot be read, so the app starts protected. The test then
// tries a late tick, a restore and the backup writer in turn, and checks that neither the folder
// nor the show file changes.
TEST_F(Backups, ProtectedStartWritesNothingButListsTheCopies) {
  fs::create_directories(folder);
  Show s = defaults();
  // 150 is readable but out of range for Master. It separates a copy that parses, whose scenes are
  // still counted, from one that is cut off and counts 0.
  s.Master = 150;
  std::ofstream(folder / "show-2026-12-20-0800.json", std::ios::binary) << encoded(defaults());
  std::ofstream(folder / "show-2026-12-21-0800.json", std::ios::binary) << encoded(s);
  std::ofstream(folder / "show-2026-12-21-0900.json", std::ios::binary) << "{\"Groups\": [";
  std::ofstream(folder / "show-2026-12-21-0901.json.tmp", std::ios::binary) << "{";
  putShow("{");
  auto app = start();
  EXPECT_TRUE(app->Backups.Protected);
  {
    auto live = app->lock();
    live->Engine.Master = 10;
    live->Engine.changed();
    Instant last{};
    // An hour ahead is past both the half second between saves and the ten minutes between timed
    // copies, so only the protection holds them back.
    tickOnce(*live, Clock::now() + 1h, last);
    Show next = defaults();
    next.Groups[0] = "다른 이름";
    // A restore otherwise queues a copy whatever the time since the last one, which makes it the
    // strictest case for an empty queue.
    ASSERT_TRUE(replaceShow(*live, next, live->Engine.Rev, Clock::now(), Replacing::restore));
    EXPECT_TRUE(live->Backups.Pending.empty()) << "nothing is queued while saving is stopped";
  }
  writeBackups(*app);
  // The four files put there by hand, with the temporary one; list() leaves that one out and gives
  // three.
  EXPECT_EQ(names().size(), 4u);
  EXPECT_EQ(readAll(path), "{");
  auto list = app->Backups.list();
  ASSERT_EQ(list.size(), 3u) << "the temporary file is not a copy";
  EXPECT_EQ(list[0].Name, "show-2026-12-21-0900.json");
  EXPECT_FALSE(list[0].Valid);
  EXPECT_EQ(list[0].Scenes, 0);
  EXPECT_FALSE(list[1].Valid) << "it reads but fails validation";
  EXPECT_EQ(list[1].Scenes, 15);
  EXPECT_TRUE(list[2].Valid);
}

// Time is passed in as offsets from t0, the moment the app counts its first ten minutes from. The
// queue is emptied only once, by writeBackups, so the later counts add up: 1 at 41 minutes, 2 at
// 51.
TEST_F(Backups, ACopyEveryTenMinutesWhileTheShowChanges) {
  putShow(encoded(defaults()));
  auto app = start();
  const Instant t0 = app->lock()->Backups.LastTimed;
  Instant lastSave = t0;
  // Goes through one tick as the running program would: the text the tick takes for saving is
  // written out as well. lastSave is carried from call to call.
  auto tickAt = [&](Duration after) {
    auto live = app->lock();
    test::writeTaken(*app, *live, tickOnce(*live, t0 + after, lastSave));
  };
  auto change = [&](int master) {
    auto live = app->lock();
    live->Engine.Master = master;
    live->Engine.changed();
  };
  auto pending = [&] { return app->lock()->Backups.Pending.size(); };

  change(11);
  tickAt(1s);
  // One second short of ten minutes: the change to 11 is waiting but no copy is due yet.
  tickAt(9min + 59s);
  EXPECT_EQ(pending(), 0u);
  change(12);
  // Exactly ten minutes is enough.
  tickAt(10min);
  ASSERT_EQ(pending(), 1u);
  // Moved after the copy was queued and before it is written. The name below says 19:40, so the
  // stamp is read at writing, not at queueing.
  clock.Minute = 40;
  writeBackups(*app);
  EXPECT_EQ(pending(), 0u);
  auto copy = json::parse(readAll(folder / "show-2026-12-22-194005-timer.json"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->at("Master").as_int64(), 12) << "the show as it stands at the copy";

  // No change since: no copy, however long it runs.
  tickAt(40min);
  EXPECT_EQ(pending(), 0u);
  // The next change is copied ten minutes after the last copy, not after the change.
  change(13);
  // Master 13 came after the copy at 10 minutes, and 41 - 10 = 31 minutes have passed, so the copy
  // is due at once.
  tickAt(41min);
  EXPECT_EQ(pending(), 1u) << "the last copy is 31 minutes old";
  change(14);
  // The last copy is now the one from 41 minutes: 50 - 41 = 9 is too early, 51 - 41 = 10 is due.
  tickAt(50min);
  EXPECT_EQ(pending(), 1u);
  tickAt(51min);
  EXPECT_EQ(pending(), 2u);
}

// The first half makes one change per case, far enough apart that the limit plays no part; the
// second half packs replacements into one minute to test the limit itself. Nothing is written to
// disk: the test reads the queue of pending copies.
TEST_F(Backups, ACopyBeforeAChangeThatDropsThePatchScenesOrCuesAtMostOnceAMinute) {
  Show base = defaults();
  // One preset and two cues, so that there is a cue to delete.
  base.Presets = List<Preset>({Preset{"p", base.Looks, {Timing{}, Timing{}}}});
  base.Cues = List<Cue>({Cue{"큐 1", 1, 0}, Cue{"큐 2", 1, 0}});
  putShow(encoded(base));
  auto app = start();
  const Instant t0 = Clock::now();

  struct Case {
    const char* what;
    std::function<void(Show&)> change;
    bool copies;
  };
  // The cases build on one another, since each edits the show the one before left running; the
  // order matters. Adding loses nothing and needs no copy. Renaming a scene counts as losing it,
  // because its old name is gone from the list.
  const std::vector<Case> cases = {
      {"master only", [](Show& s) { s.Master = 3; }, false},
      {"a scene added", [](Show& s) { s.Scenes.push_back(s.Scenes[0]); }, false},
      {"a scene renamed away", [](Show& s) { s.Scenes[1].Name = "새 이름"; }, true},
      {"a scene deleted", [](Show& s) { s.Scenes.pop_back(); }, true},
      {"a cue deleted", [](Show& s) { s.Cues.pop_back(); }, true},
      {"a fixture moved", [](Show& s) { s.Fixtures[1].Address = 20; }, true},
      {"a group renamed", [](Show& s) { s.Groups[0] = "앞"; }, true},
  };
  Duration at = 0s;
  for (const Case& c : cases) {
    // 61 s per case keeps each change clear of the minute that follows the copy before it.
    at += 61s;
    auto live = app->lock();
    Show next = live->Engine;
    c.change(next);
    // Encoded before the replacement, as the live engine holds the new show afterwards.
    const std::string before = encoded(live->Engine);
    ASSERT_TRUE(replaceShow(*live, next, live->Engine.Rev, t0 + at)) << c.what;
    ASSERT_EQ(live->Backups.Pending.size(), c.copies ? 1u : 0u) << c.what;
    if (c.copies) {
      EXPECT_EQ(live->Backups.Pending[0].Text, before) << "the show it replaced";
      EXPECT_EQ(live->Backups.Pending[0].Reason, BackupReason::change) << c.what;
    }
    // Emptied so that the next case counts its own copy only.
    live->Backups.Pending.clear();
  }

  // A change that replaces the patch; a second one within the minute adds no copy, an import
  // and a restore always do.
  auto live = app->lock();
  // Going from two groups to one means cutting the lists with an entry per group too: the show's
  // looks and the looks in each scene.
  Show imported = defaults();
  imported.Groups = List<std::string>({"하나"});
  imported.Fixtures = List<Fixture>({Fixture{"F", 1, "D", 0}});
  imported.Looks = List<Look>({imported.Looks[0]});
  for (Scene& sc : imported.Scenes) sc.Looks = List<Look>({sc.Looks[0]});
  at += 61s;
  ASSERT_TRUE(replaceShow(*live, imported, live->Engine.Rev, t0 + at));
  // 59 s after the copy made by the line above, so this change of patch passes without one and the
  // count stays at 1.
  ASSERT_TRUE(replaceShow(*live, base, live->Engine.Rev, t0 + at + 59s));
  EXPECT_EQ(live->Backups.Pending.size(), 1u);
  // Two imports at the same instant queue two copies, even though the second puts in the show that
  // is already running: 1 + 2 = 3.
  ASSERT_TRUE(replaceShow(*live, imported, live->Engine.Rev, t0 + at + 59s, Replacing::import));
  ASSERT_TRUE(replaceShow(*live, imported, live->Engine.Rev, t0 + at + 59s, Replacing::import));
  EXPECT_EQ(live->Backups.Pending.size(), 3u) << "an import is always undoable";
  // 60 s after the last copy for a change is allowed again. The imports came only 1 s earlier, so
  // their copies do not restart the minute for changes.
  ASSERT_TRUE(replaceShow(*live, base, live->Engine.Rev, t0 + at + 60s));
  EXPECT_EQ(live->Backups.Pending.size(), 4u);
  // Comes 1 s after a copy and replaces the base show with itself, yet still queues one.
  ASSERT_TRUE(replaceShow(*live, base, live->Engine.Rev, t0 + at + 61s, Replacing::restore));
  ASSERT_EQ(live->Backups.Pending.size(), 5u) << "a restore is always undoable";
  std::vector<BackupReason> reasons;
  for (const PendingBackup& copy : live->Backups.Pending) reasons.push_back(copy.Reason);
  EXPECT_EQ(reasons, (std::vector{BackupReason::change, BackupReason::import, BackupReason::import,
                                  BackupReason::change, BackupReason::restore}));
  // A refused replacement queues nothing.
  ASSERT_FALSE(replaceShow(*live, imported, live->Engine.Rev - 1, t0 + 1h, Replacing::restore));
  EXPECT_EQ(live->Backups.Pending.size(), 5u);
}

TEST(BackupNames, OnlyTheCopiesNamesAreCopies) {
  // The fields run from year to second, then sequence and reason. Sequence 1 is left out of the
  // name, while 12 in the next check is written.
  EXPECT_EQ(backupName({2026, 1, 2, 3, 4, 5, 1, "start"}), "show-2026-01-02-030405-start.json");
  EXPECT_EQ(backupName({2026, 1, 2, 3, 4, 0, 12, "import"}),
            "show-2026-01-02-030400-12-import.json");
  // Older copies have neither seconds nor a reason.
  EXPECT_EQ(backupName({2026, 1, 2, 3, 4, -1, 12, {}}), "show-2026-01-02-0304-12.json");
  // Parsing and naming again must give the same text, so each accepted name has just one spelling.
  for (const char* name :
       {"show-2026-01-02-0304.json", "show-2026-01-02-0304-2.json",
        "show-2026-01-02-030459-timer.json", "show-2026-01-02-030400-3-restore.json",
        "show-2026-01-02-030400-change.json"}) {
    auto stamp = parseBackupName(name);
    ASSERT_TRUE(stamp) << name;
    EXPECT_EQ(backupName(*stamp), name);
  }
  auto stamp = parseBackupName("show-2026-01-02-030459-2-timer.json");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(std::tie(stamp->Second, stamp->Seq, stamp->Reason), std::tuple(59, 2, "timer"));
  // Copies sort by time, then sequence, whatever made them.
  EXPECT_LT(*parseBackupName("show-2026-01-02-030459-start.json"),
            *parseBackupName("show-2026-01-02-030459-2-change.json"));
  // Near misses, one rule each: a wrong ending or case, a path in front, sequence 1 or a leading
  // zero (a second spelling of another name), dates and times that do not exist, fields of the
  // wrong width, and a reason that is unknown, empty or in the wrong place.
  for (const char* name :
       {"show-2026-01-02-0304.json.tmp", "show-2026-01-02-0304-1.json",
        "show-2026-01-02-0304-02.json", "show-2026-02-30-0304.json", "show-2026-01-02-2460.json",
        "show.json", "../show.json", "show-2026-01-02-0304.JSON", "show-2026-1-02-0304.json",
        "show-+026-01-02-0304.json", "show-2026-01-02-030460-timer.json",
        "show-2026-01-02-03045-timer.json", "show-2026-01-02-030405-later.json",
        "show-2026-01-02-030405-timer-2.json", "show-2026-01-02-030405-.json",
        "show-2026-01-02-030405-2-.json", "show-2026-01-02-030405--timer.json"}) {
    EXPECT_FALSE(parseBackupName(name)) << name;
  }
}

// backupsToKeep takes the stamps newest first and returns one flag for each, in the same order.
// Validity is asked for by index, so the test can call any copy broken without making files.
TEST(BackupRotation, KeepsTheNewestFiftyTheNewestOfEachOfFourteenDaysAndOneValidCopy) {
  using std::chrono::day;
  using std::chrono::month;
  using std::chrono::year;
  // A fixed date, the same day spread() starts from, so the result does not depend on when the
  // test runs.
  const std::chrono::year_month_day today{year(2026), month(12), day(22)};
  // Copies newest first: `perDay` copies on each of `days` days back from today.
  auto spread = [](int days, int perDay, int fromDay = 22) {
    std::vector<BackupStamp> out;
    for (int d = 0; d < days; ++d) {
      // Hours count down within a day to keep the list newest first. With perDay copies a day, the
      // newest of the day d days back is at index d * perDay.
      for (int k = perDay - 1; k >= 0; --k) {
        auto day = std::chrono::sys_days(std::chrono::year_month_day{
                       year(2026), month(12), std::chrono::day(static_cast<unsigned>(fromDay))}) -
                   std::chrono::days(d);
        std::chrono::year_month_day ymd(day);
        out.push_back({static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                       static_cast<int>(unsigned(ymd.day())), 10 + k, 0, 0, 1, "timer"});
      }
    }
    return out;
  };
  // kept is the exact total; mustKeep and mustDrop are indexes into copies, picked around the
  // places where the rule changes.
  struct Case {
    const char* what;
    std::vector<BackupStamp> copies;
    std::function<bool(std::size_t)> valid;
    std::size_t kept;
    std::vector<std::size_t> mustKeep;
    std::vector<std::size_t> mustDrop;
  };
  auto all = [](std::size_t) { return true; };
  // With 5 a day, indexes 0 to 49 are the newest fifty, and 50, 55, 60 and 65 are the newest of
  // the four days after them: 54 in all. With 2 a day the fifty already reach back 25 days, so the
  // day rule adds nothing; index 55 is the newest valid copy and stays as the 51st, while 59 is
  // valid but older and goes.
  const std::vector<Case> cases = {
      {"none", {}, all, 0, {}, {}},
      {"under fifty", spread(3, 10), all, 30, {}, {}},
      // 20 days of 5: the newest 50 are the last 10 days; days 11 to 14 add their newest.
      {"fifty and the older days", spread(20, 5), all, 54, {0, 49, 50, 65}, {51, 54, 70, 99}},
      // 100 copies today: only the newest 50.
      {"one busy day", spread(1, 100), all, 50, {0, 49}, {50}},
      // The 14th day back is kept, the 15th is not (beyond the newest 50).
      // 15 days of 4: the newest 50 reach into day 12; day 13 adds its newest, day 14 nothing.
      {"the day boundary", spread(15, 4), all, 51, {48, 52}, {50, 51, 53, 56}},
      {"no valid copy among the kept: the newest valid one stays",
       spread(30, 2),
       [](std::size_t i) { return i == 55 || i == 59; },
       51,
       {55},
       {59}},
      {"nothing valid at all", spread(30, 2), [](std::size_t) { return false; }, 50, {}, {}},
  };
  for (const Case& c : cases) {
    auto keep = backupsToKeep(c.copies, today, c.valid);
    // Counting the flags catches copies kept in excess at indexes the lists below do not name.
    EXPECT_EQ(static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true)), c.kept)
        << c.what;
    // at() throws when fewer flags than copies come back.
    for (std::size_t i : c.mustKeep) EXPECT_TRUE(keep.at(i)) << c.what << " " << i;
    for (std::size_t i : c.mustDrop) EXPECT_FALSE(keep.at(i)) << c.what << " " << i;
  }
}

}  // namespace
}  // namespace vedad
