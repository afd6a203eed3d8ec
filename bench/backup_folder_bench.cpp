// The size of the backup folder for the largest show over simulated days of edits: the show is
// edited every 5 minutes (a timed copy still comes every 10 minutes) from 08:00 to 22:00, and
// replaced by an import every two hours.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/app.hpp"
#include "app/backups.hpp"
#include "app/frame_clock.hpp"
#include "app/show_replace.hpp"
#include "base/json.hpp"
#include "platform/files.hpp"
#include "show/show_json.hpp"
#include "support/largest_show.hpp"
#include "support/saving.hpp"

namespace vedad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

uint64_t folderBytes(const fs::path& folder, int64_t& files) {
  uint64_t bytes = 0;
  files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    bytes += e.file_size();
    ++files;
  }
  return bytes;
}

void BM_BackupFolderOverDaysOfEdits(benchmark::State& state) {
  const int days = static_cast<int>(state.range(0));
  const fs::path dir =
      fs::temp_directory_path() / ("vedad-backup-bench-" + std::to_string(::getpid()));
  for (auto _ : state) {
    fs::remove_all(dir);
    const std::string path = (dir / "Talvik" / "show.json").string();
    Show big = testing::largestShow();
    (void)platform::writeFileAtomic(path, json::encode(toJSON(big), 2));
    platform::LocalTime clock{2026, 12, 1, 8, 0};
    int64_t minuteOfDay = 8 * 60;
    for (int day = 0; day < days; ++day) {
      clock.Day = 1 + day;
      minuteOfDay = 8 * 60;
      clock.Hour = 8;
      clock.Minute = 0;
      Ports ports;
      ports.LocalNow = [&] { return clock; };
      auto app = newApp(path, std::move(ports));  // one start a day
      const Instant t0 = app->lock()->Backups.LastTimed;
      Instant lastSave = t0;
      for (int step = 1; step <= 14 * 12; ++step) {
        const Instant t = t0 + step * 5min;
        minuteOfDay = 8 * 60 + step * 5;
        clock.Hour = static_cast<int>(minuteOfDay / 60);
        clock.Minute = static_cast<int>(minuteOfDay % 60);
        {
          auto live = app->lock();
          Show next = live->Engine;
          next.Master = step % 101;
          next.Looks[step % kMaxGroups].Level = step % 100;
          if (step % 24 == 0) next.Fixtures[0].Name = "import " + std::to_string(step);
          (void)replaceShow(*live, next, live->Engine.Rev, t);
          test::writeTaken(*app, *live, tickOnce(*live, t + 1s, lastSave));
        }
        writeBackups(*app);
      }
      auto live = app->lock();
      test::saveNow(*app, *live);
    }
    int64_t files = 0;
    state.counters["folder_MB"] =
        static_cast<double>(folderBytes(dir / "Talvik" / "backups", files)) / 1e6;
    state.counters["copies"] = static_cast<double>(files);
    state.counters["copy_MB"] = static_cast<double>(json::encode(toJSON(big), 2).size()) / 1e6;
  }
  fs::remove_all(dir);
}
// About half a minute a simulated day, mostly flushing show.json and the copies.
BENCHMARK(BM_BackupFolderOverDaysOfEdits)->Arg(1)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vedad
