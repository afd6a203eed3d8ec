#pragma once
// Copies of the show in Talvik/backups: one at each start, one every ten minutes while the show
// changes, one before a change that drops the patch, scenes or cues (at most one a minute), and
// one before each import and each restore.
//
// Deciding a copy and encoding it happens under the application lock (BackupQueue in Live);
// writing, rotating and listing happen outside it, in the backup task or in the request that
// needs the result, so the frame clock never waits on the disk.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

#include "base/error.hpp"
#include "engine/engine.hpp"
#include "platform/local_time.hpp"

namespace vedad {

class App;

inline constexpr Duration kBackupEvery = std::chrono::minutes(10);
inline constexpr Duration kGuardEvery = std::chrono::minutes(1);
inline constexpr std::size_t kKeepNewest = 50;
inline constexpr int kKeepDays = 14;

// What made a copy, kept in its name ("show-2026-12-22-193005-timer.json"): the start, the
// timer, an import, a restore, or another change that drops work.
enum class BackupReason { start, timer, import, restore, change };
std::string_view reasonWord(BackupReason reason);

struct PendingBackup {
  std::string Text;  // the encoded show
  BackupReason Reason = BackupReason::change;
};

// Under the application lock: the copies waiting to be written and when the last were taken.
struct BackupQueue {
  std::vector<PendingBackup> Pending;  // oldest first
  Instant LastTimed{};                 // the last copy by time (the start counts)
  std::optional<Instant> LastGuard;    // the last copy before a destructive change
  bool Changed = false;                // a change was taken for saving since the last timed copy
};

// When and in which order a copy was taken, read from its name.
struct BackupStamp {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
  int Second = -1;     // -1 in the names of older copies, which have none
  int Seq = 1;         // 2, 3, ... for further copies of the same second (or minute)
  std::string Reason;  // a reasonWord; empty in the names of older copies
  auto operator<=>(const BackupStamp&) const = default;
};

// The name of a copy ("show-2026-12-22-193005-start.json", "show-2026-12-22-193005-2-timer.json";
// older copies "show-2026-12-22-1930.json", "show-2026-12-22-1930-2.json").
std::string backupName(const BackupStamp& stamp);
// The stamp of a copy's name; nothing for any other file (a leftover ".tmp" included).
std::optional<BackupStamp> parseBackupName(std::string_view name);

// Which copies rotation keeps, given newest first: the newest kKeepNewest, the newest of each
// of the kKeepDays days up to today, and, when none of those is valid, the newest valid one.
// valid(i) is asked only as far as needed, since it reads the file.
std::vector<bool> backupsToKeep(std::span<const BackupStamp> newestFirst,
                                std::chrono::year_month_day today,
                                const std::function<bool(std::size_t)>& valid);

struct BackupInfo {
  std::string Name;
  std::string Date;    // "2026-12-22"
  std::string Time;    // "19:30:05", "19:30:05 (2)" for the second copy of that second ("19:30"
                       // for older copies)
  std::string Reason;  // a reasonWord; empty for older copies
  uint64_t Size = 0;
  int Scenes = 0;  // 0 when the copy cannot be read
  int Groups = 0;
  bool Valid = false;  // it reads and validates: a restore would be accepted
};
// Its JSON form in GET /backups.
BOOST_DESCRIBE_STRUCT(BackupInfo, (), (Name, Date, Time, Reason, Size, Scenes, Groups, Valid))

using LocalClock = std::function<platform::LocalTime()>;

// The backup folder on disk. Writing is serialised; everything here does file I/O, so nothing
// here may run under the application lock.
class BackupFolder {
 public:
  // An empty folder keeps nothing and lists nothing. protectedStart: the show file was unusable
  // at start, so nothing is written in this run.
  BackupFolder(std::string folder, bool protectedStart, LocalClock clock);

  // Takes the texts under the writing lock (so copies land in the order they were taken),
  // writes each as a new copy, then rotates.
  void keep(const std::function<std::vector<PendingBackup>()>& take);
  // The copy of the loaded show file at start, unless the newest copy already holds it; then
  // rotates.
  void keepLoaded(const std::string& text);

  std::vector<BackupInfo> list() const;
  // The show of a listed copy, decoded but not validated: the restore validates it.
  Result<Show> load(std::string_view name) const;
  // The last failure to write a copy; empty when the last write went well.
  std::string error() const;

  const std::string Folder;
  const bool Protected;

 private:
  void write(const std::string& text, BackupReason reason);
  void rotate();

  LocalClock clock_;
  mutable std::mutex writing_;
  std::string error_;
  // What the list shows of each copy, read when it is written or first listed.
  mutable std::mutex counted_;
  mutable std::map<std::string, BackupInfo, std::less<>> counts_;
};

// Under the lock. Queues the encoded show; nothing when saving is stopped.
void queueBackup(BackupQueue& queue, bool saving, const Show& show, BackupReason reason);
// Under the lock, once per tick: a copy when the show changed and the last timed copy is
// kBackupEvery old.
void backupIfDue(BackupQueue& queue, bool saving, const Show& show, Instant now);
// Whether replacing current by next drops the patch, a scene or a cue, which an import does.
bool dropsWork(const Show& current, const Show& next);

// Outside the lock: writes the queued copies (the request that needs them listed calls it too).
void writeBackups(App& app);
// The backup task: writes queued copies about once a second, for the life of the process.
void runBackups(App& app);

}  // namespace vedad
