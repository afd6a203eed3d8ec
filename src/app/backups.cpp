/*
 * Keeps dated copies of the show in one folder and lists, reads and thins them out again. Code
 * holding the application lock queues encoded shows with queueBackup; writeBackups later takes
 * that queue and hands it to BackupFolder, which writes each text and then rotates. The file name
 * is the sole record of when and why a copy was taken, so backupName and parseBackupName must stay
 * exact inverses. Two locks split the folder's work: writing_ covers writing, rotating and the
 * error text, counted_ just the cached list entries. writing_ is taken before the application
 * lock, so nothing that takes writing_ may be called while the application lock is held.
 */
#include "app/backups.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include <fmt/format.h>

#include "app/app.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "platform/sleep.hpp"
#include "show/show_json.hpp"
#include "show/validate.hpp"

namespace vedad {
namespace {

namespace chr = std::chrono;

// The digit check comes first because from_chars would accept a leading minus. Empty text gives
// nothing, and so does a run of digits too large for int.
std::optional<int> digits(std::string_view s) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int v = 0;
  if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc{}) return std::nullopt;
  return v;
}

// Expects a real calendar date, which parseBackupName has checked for every stamp it returns.
chr::sys_days dayOf(const BackupStamp& s) {
  return chr::sys_days(chr::year(s.Year) / chr::month(static_cast<unsigned>(s.Month)) /
                       chr::day(static_cast<unsigned>(s.Day)));
}

// The copies in the folder, newest first.
std::vector<std::pair<BackupStamp, std::string>> copies(const std::string& folder) {
  // Files whose names do not parse are skipped, and a folder that cannot be listed looks like an
  // empty one. Pairs compare by stamp first, field by field from the year down, so a copy without
  // seconds (-1) counts as older than one of the same minute that has them.
  std::vector<std::pair<BackupStamp, std::string>> found;
  auto names = platform::listFiles(folder);
  if (!names) return found;
  for (std::string& name : *names) {
    if (auto stamp = parseBackupName(name)) found.emplace_back(*stamp, std::move(name));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
  return found;
}

std::string pathIn(const std::string& folder, const std::string& name) {
  return platform::utf8FromPath(platform::pathFromUtf8(folder) / platform::pathFromUtf8(name));
}

// A copy counts as valid when it can be read, decodes and passes validate. The outer test on text
// catches a failed read, the inner one a file that is not there.
bool validCopy(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text || !*text) return false;
  auto show = showFromText(**text);
  return show && validate(*show).has_value();
}

// Names a scene or cue list by its names, each as often as it occurs.
template <class T>
std::map<std::string, int> nameCounts(const List<T>& items) {
  std::map<std::string, int> counts;
  for (const T& item : items) ++counts[item.Name];
  return counts;
}

// Equal or larger lists can still have lost an item: going from A, A, B to A, B, C keeps three,
// but A falls from 2 to 1. A renamed item therefore counts as dropped, while reordering or editing
// under the same name does not.
template <class T>
bool dropsItems(const List<T>& current, const List<T>& next) {
  if (next.size() < current.size()) return true;
  auto after = nameCounts(next);
  for (const auto& [name, n] : nameCounts(current)) {
    if (after[name] < n) return true;
  }
  return false;
}

// Indexed by BackupReason, so the order must match the enum. parseBackupName accepts just these
// words, so changing one makes existing copies that carry it disappear from the list and from
// rotation.
constexpr std::array<std::string_view, 5> kReasonWords{"start", "timer", "import", "restore",
                                                       "change"};

}  // namespace

std::string_view reasonWord(BackupReason reason) {
  return kReasonWords[static_cast<std::size_t>(reason)];
}

// Parts at their defaults are left out: a Second of -1, a Seq of 1 and an empty Reason.
std::string backupName(const BackupStamp& s) {
  std::string name =
      fmt::format("show-{:04}-{:02}-{:02}-{:02}{:02}", s.Year, s.Month, s.Day, s.Hour, s.Minute);
  if (s.Second >= 0) name += fmt::format("{:02}", s.Second);
  if (s.Seq > 1) name += fmt::format("-{}", s.Seq);
  if (!s.Reason.empty()) name += "-" + s.Reason;
  return name + ".json";
}

std::optional<BackupStamp> parseBackupName(std::string_view name) {
  // show-YYYY-MM-DD-HHMM[SS][-N][-reason].json
  if (!name.starts_with("show-") || !name.ends_with(".json")) return std::nullopt;
  // Removes the five characters at each end. The prefix and suffix cannot overlap, so the name has
  // at least ten characters and the subtraction cannot wrap.
  std::string_view body = name.substr(5, name.size() - 10);
  // Date, hour and minute take 15 characters, as in 2026-12-22-1930, with dashes at 4, 7 and 10.
  if (body.size() < 15 || body[4] != '-' || body[7] != '-' || body[10] != '-') {
    return std::nullopt;
  }
  auto year = digits(body.substr(0, 4));
  auto month = digits(body.substr(5, 2));
  auto day = digits(body.substr(8, 2));
  auto hour = digits(body.substr(11, 2));
  auto minute = digits(body.substr(13, 2));
  if (!year || !month || !day || !hour || !minute) return std::nullopt;
  BackupStamp stamp{*year, *month, *day, *hour, *minute, -1, 1, {}};
  std::string_view rest = body.substr(15);
  // Seconds follow the minute directly, so anything but a dash here must begin with them. A single
  // stray character falls through to the reason check and is refused there.
  if (rest.size() >= 2 && rest[0] != '-') {
    auto second = digits(rest.substr(0, 2));
    if (!second || *second > 59) return std::nullopt;
    stamp.Second = *second;
    rest = rest.substr(2);
  }
  // Reason words start with a letter, so a digit after the dash can only be a sequence number.
  if (rest.size() > 1 && rest[0] == '-' && rest[1] >= '0' && rest[1] <= '9') {
    // For "-2-timer" the next dash is at 2, which gives the token "2" and leaves "-timer". With no
    // further dash the length is huge and substr stops at the end.
    const std::string_view token = rest.substr(1, rest.find('-', 1) - 1);
    auto seq = digits(token);
    if (!seq || *seq < 2 || token.starts_with('0')) return std::nullopt;
    stamp.Seq = *seq;
    rest = rest.substr(1 + token.size());
  }
  if (!rest.empty()) {
    const std::string_view word = rest.substr(1);
    if (rest[0] != '-' ||
        std::find(kReasonWords.begin(), kReasonWords.end(), word) == kReasonWords.end()) {
      return std::nullopt;
    }
    stamp.Reason = word;
  }
  // Catches dates the digit checks let through, such as 30 February.
  chr::year_month_day ymd(chr::year(stamp.Year), chr::month(static_cast<unsigned>(stamp.Month)),
                          chr::day(static_cast<unsigned>(stamp.Day)));
  if (!ymd.ok() || stamp.Hour > 23 || stamp.Minute > 59) return std::nullopt;
  // Writing the stamp again must give the same name, so no two names share a stamp and any other
  // spelling is refused.
  if (backupName(stamp) != name) return std::nullopt;
  return stamp;
}

// The result runs parallel to newestFirst, and the day rule depends on that order. With 14 days
// and today the 22nd, the window runs from the 9th to the 22nd; a copy dated after today can be
// kept only as one of the newest 50.
std::vector<bool> backupsToKeep(std::span<const BackupStamp> newestFirst, chr::year_month_day today,
                                const std::function<bool(std::size_t)>& valid) {
  std::vector<bool> keep(newestFirst.size(), false);
  const chr::sys_days last = chr::sys_days(today);
  const chr::sys_days first = last - chr::days(kKeepDays - 1);
  std::optional<chr::sys_days> seenDay;
  for (std::size_t i = 0; i < newestFirst.size(); ++i) {
    if (i < kKeepNewest) keep[i] = true;
    const chr::sys_days d = dayOf(newestFirst[i]);
    // Newest first, so the first copy of each day is that day's newest.
    if (d >= first && d <= last && d != seenDay) {
      keep[i] = true;
      seenDay = d;
    }
  }
  // The flag is tested before valid(i), so no file is read for a copy that is due to go, and the
  // search stops at the first valid one.
  bool anyValid = false;
  for (std::size_t i = 0; i < newestFirst.size() && !anyValid; ++i) {
    if (keep[i] && valid(i)) anyValid = true;
  }
  // Reached with work to do only when every kept copy is invalid. If no copy at all is valid,
  // nothing is added.
  for (std::size_t i = 0; i < newestFirst.size() && !anyValid; ++i) {
    if (!keep[i] && valid(i)) {
      keep[i] = true;
      anyValid = true;
    }
  }
  return keep;
}

BackupFolder::BackupFolder(std::string folder, bool protectedStart, LocalClock clock)
    : Folder(std::move(folder)),
      Protected(protectedStart),
      clock_(clock ? std::move(clock) : LocalClock(platform::localNow)) {}

// take() runs before the folder and protection checks, so the queue is emptied even when nothing
// may be written. A caller that arrives during a write waits here until it ends.
void BackupFolder::keep(const std::function<std::vector<PendingBackup>()>& take) {
  std::lock_guard held(writing_);
  std::vector<PendingBackup> copies = take();
  if (copies.empty() || Folder.empty() || Protected) return;
  for (const PendingBackup& copy : copies) write(copy.Text, copy.Reason);
  rotate();
}

void BackupFolder::keepLoaded(const std::string& text) {
  std::lock_guard held(writing_);
  if (Folder.empty() || Protected) return;
  auto found = copies(Folder);
  // Empty outside when there is no copy or reading it failed, empty inside when the file was gone.
  // Each of these cases leads to a new copy.
  std::optional<std::optional<std::string>> newest;
  if (!found.empty()) {
    if (auto read = platform::readFile(pathIn(Folder, found.front().second))) newest = *read;
  }
  if (!newest || !*newest || **newest != text) write(text, BackupReason::start);
  // Also clears what a run that was cut off left behind.
  rotate();
}

namespace {

BackupInfo named(const BackupStamp& stamp, const std::string& name) {
  BackupInfo info;
  info.Name = name;
  info.Date = fmt::format("{:04}-{:02}-{:02}", stamp.Year, stamp.Month, stamp.Day);
  info.Time = fmt::format("{:02}:{:02}", stamp.Hour, stamp.Minute);
  if (stamp.Second >= 0) info.Time += fmt::format(":{:02}", stamp.Second);
  if (stamp.Seq > 1) info.Time += fmt::format(" ({})", stamp.Seq);
  info.Reason = stamp.Reason;
  return info;
}

// What the list shows of one copy's text.
void readCounts(BackupInfo& info, std::string_view text) {
  // Set before decoding, so a copy that cannot be decoded still shows its size.
  info.Size = text.size();
  if (auto show = showFromText(text)) {
    info.Scenes = static_cast<int>(show->Scenes.size());
    info.Groups = static_cast<int>(show->Groups.size());
    info.Valid = validate(*show).has_value();
  }
}

}  // namespace

// Expects the caller to hold writing_, since the choice of a free sequence number and error_ both
// depend on it.
void BackupFolder::write(const std::string& text, BackupReason reason) {
  const platform::LocalTime now = clock_();
  BackupStamp stamp{now.Year,   now.Month,  now.Day, now.Hour,
                    now.Minute, now.Second, 1,       std::string(reasonWord(reason))};
  // Copies of the same second differ in their sequence, whatever made them, so that the
  // names sort in the order the copies were taken.
  std::vector<BackupStamp> taken;
  if (auto names = platform::listFiles(Folder)) {
    for (const std::string& name : *names) {
      if (auto other = parseBackupName(name)) taken.push_back(*other);
    }
  }
  // Leaves Reason out: with 193005-start and 193005-2-timer in the folder, a copy of that second
  // gets 3.
  const auto sameTime = [&](const BackupStamp& other) {
    return std::tie(other.Year, other.Month, other.Day, other.Hour, other.Minute, other.Second,
                    other.Seq) == std::tie(stamp.Year, stamp.Month, stamp.Day, stamp.Hour,
                                           stamp.Minute, stamp.Second, stamp.Seq);
  };
  while (std::any_of(taken.begin(), taken.end(), sameTime)) ++stamp.Seq;
  const std::string name = backupName(stamp);
  if (auto r = platform::writeFileAtomic(pathIn(Folder, name), text); !r) {
    error_ = r.error().text();
    platform::logLine(error_);
    return;
  }
  error_.clear();
  BackupInfo info = named(stamp, name);
  readCounts(info, text);
  // Taken only after the text has been decoded, so list() does not wait for that work.
  std::lock_guard held(counted_);
  counts_[name] = std::move(info);
}

// Expects writing_ to be held: otherwise the sweep at the end could delete the temporary file of a
// write still under way.
void BackupFolder::rotate() {
  auto found = copies(Folder);
  std::vector<BackupStamp> stamps;
  for (const auto& [stamp, name] : found) stamps.push_back(stamp);
  const platform::LocalTime now = clock_();
  chr::year_month_day today(chr::year(now.Year), chr::month(static_cast<unsigned>(now.Month)),
                            chr::day(static_cast<unsigned>(now.Day)));
  auto keep = backupsToKeep(
      stamps, today, [&](std::size_t i) { return validCopy(pathIn(Folder, found[i].second)); });
  for (std::size_t i = 0; i < found.size(); ++i) {
    // A failed removal is ignored, as the file is found again at the next rotation.
    if (!keep[i]) (void)platform::removeFile(pathIn(Folder, found[i].second));
  }
  // A copy cut off while being written leaves its temporary file, never a listed copy.
  if (auto names = platform::listFiles(Folder)) {
    for (const std::string& name : *names) {
      if (name.ends_with(".json.tmp") && name.starts_with("show-")) {
        (void)platform::removeFile(pathIn(Folder, name));
      }
    }
  }
}

// Works on a snapshot of the cache and holds counted_ only to copy and to replace it, never while
// reading files. The new cache holds just the copies found now, which drops entries of rotated
// files.
std::vector<BackupInfo> BackupFolder::list() const {
  std::vector<BackupInfo> out;
  if (Folder.empty()) return out;
  std::map<std::string, BackupInfo, std::less<>> seen;
  {
    std::lock_guard held(counted_);
    seen = counts_;
  }
  std::map<std::string, BackupInfo, std::less<>> now;
  for (const auto& [stamp, name] : copies(Folder)) {
    BackupInfo info;
    if (auto known = seen.find(name); known != seen.end()) {
      info = known->second;
    } else {
      // A copy is never changed once written, so its counts are read once.
      info = named(stamp, name);
      auto text = platform::readFile(pathIn(Folder, name));
      if (text && *text) readCounts(info, **text);
    }
    now.emplace(name, info);
    out.push_back(std::move(info));
  }
  std::lock_guard held(counted_);
  counts_ = std::move(now);
  return out;
}

Result<Show> BackupFolder::load(std::string_view name) const {
  // A name that parses holds only digits, dashes, a known word and the fixed ends, so it cannot
  // lead out of the folder.
  if (Folder.empty() || !parseBackupName(name)) return fail("백업을 찾을 수 없습니다");
  auto text = platform::readFile(pathIn(Folder, std::string(name)));
  if (!text) return fail("백업 파일을 읽을 수 없습니다", text.error());
  if (!*text) return fail("백업을 찾을 수 없습니다");
  auto show = showFromText(**text);
  if (!show) return fail("백업 파일을 읽을 수 없습니다", show.error());
  return show;
}

// Waits for a write in progress, so it must not be called under the application lock.
std::string BackupFolder::error() const {
  std::lock_guard held(writing_);
  return error_;
}

// Encodes at once, so later edits do not alter the queued copy.
void queueBackup(BackupQueue& queue, bool saving, const Show& show, BackupReason reason) {
  if (!saving) return;
  queue.Pending.push_back({showFileText(show), reason});
}

// With a last copy at 10:00 and changes at 10:03 and 10:07, one copy is queued at 10:10. Without
// changes none is, and a first change at 10:25 is then due at once.
void backupIfDue(BackupQueue& queue, bool saving, const Show& show, Instant now) {
  if (!queue.Changed || now - queue.LastTimed < kBackupEvery) return;
  queueBackup(queue, saving, show, BackupReason::timer);
  // Reset even when saving is stopped and nothing was queued.
  queue.LastTimed = now;
  queue.Changed = false;
}

// Any difference in fixtures or groups counts, even an addition, while scenes and cues count only
// when one is lost.
bool dropsWork(const Show& current, const Show& next) {
  const bool patch = static_cast<const std::vector<Fixture>&>(current.Fixtures) !=
                         static_cast<const std::vector<Fixture>&>(next.Fixtures) ||
                     static_cast<const std::vector<std::string>&>(current.Groups) !=
                         static_cast<const std::vector<std::string>&>(next.Groups);
  return patch || dropsItems(current.Scenes, next.Scenes) || dropsItems(current.Cues, next.Cues);
}

void writeBackups(App& app) {
  // The application lock lasts just for the exchange and is released before the first write.
  app.Backups.keep([&] {
    auto live = app.lock();
    return std::exchange(live->Backups.Pending, {});
  });
}

void runBackups(App& app) {
  for (;;) {
    platform::sleepAtLeast(std::chrono::seconds(1));
    writeBackups(app);
  }
}

}  // namespace vedad
