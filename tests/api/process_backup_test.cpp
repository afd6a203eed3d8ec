// Backups with the real program: a kill while copies are written.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "app/backups.hpp"
#include "backup_support.hpp"
#include "base/json.hpp"
#include "show/show_json.hpp"
#include "show/validate.hpp"
#include "support.hpp"
#include "support/largest_show.hpp"
#include "support/process.hpp"

namespace vedad::test {
namespace {

namespace fs = std::filesystem;

// Every copy a name lists must read and validate: a kill while a copy is written may leave a
// temporary file, never a torn copy.
void expectWholeCopies(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename();
    if (!parseBackupName(name)) continue;
    auto doc = json::parse(readAll(e.path()));
    ASSERT_TRUE(doc) << name << " is torn";
    Show s;
    ASSERT_TRUE(fromJSON(*doc, s)) << name;
    EXPECT_TRUE(validate(s)) << name;
  }
}

TEST(ProcessBackups, AKillWhileCopiesAreWrittenLeavesNoTornCopyListedAsValid) {
  TempDir data;
  const fs::path talvik = fs::path(data.path()) / "Talvik";
  const fs::path folder = talvik / "backups";
  fs::create_directories(talvik);
  std::ofstream(talvik / "show.json", std::ios::binary) << encoded(testing::largestShow());
  std::mt19937 random(18);
  int answered = 0;
  for (int round = 0; round < 5; ++round) {
    testing::Process program({"--headless"}, {{"TALVIK_DATA", data.path()}});
    ASSERT_TRUE(program.waitForError("http://127.0.0.1:45120/")) << program.err();
    std::atomic<bool> stop = false;
    std::atomic<int> restored = 0;
    // Restores back and forth: each one writes a copy of the show it replaces.
    std::thread restorer([&, seed = random()] {
      std::mt19937 pick(seed);
      while (!stop) {
        Reply state = call(kPort, "GET", "/state", pageHeaders());
        Reply list = call(kPort, "GET", "/backups", pageHeaders());
        if (state.status != 200 || list.status != 200) return;
        auto names = boost::json::parse(list.body).as_object()["Backups"].as_array();
        auto rev = boost::json::parse(state.body).as_object()["Rev"].to_number<uint64_t>();
        std::string name(names[pick() % names.size()].as_object()["Name"].as_string());
        if (post(kPort, restoreBody(name, rev)).status == 200) ++restored;
      }
    });
    // After the first restore (slow under a sanitizer or a loaded machine): a copy of this show
    // takes a few hundred milliseconds to write and flush, so the kill lands inside one more
    // often than not.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         restored == 0 && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1200));
    program.signal(SIGKILL);
    program.wait();
    stop = true;
    restorer.join();
    expectWholeCopies(folder);
    EXPECT_GT(restored, 0) << "round " << round;
    answered += restored;
  }
  // What a kill inside a write leaves (on a fast disk the kills above seldom land there): the
  // next start lists every copy as valid and removes the leftover.
  std::ofstream(folder / "show-2026-12-22-1930.json.tmp", std::ios::binary)
      << encoded(defaults()).substr(0, 100);
  testing::Process program({"--headless"}, {{"TALVIK_DATA", data.path()}});
  ASSERT_TRUE(program.waitForError("http://127.0.0.1:45120/"));
  Reply list = call(kPort, "GET", "/backups", pageHeaders());
  ASSERT_EQ(list.status, 200);
  auto names = boost::json::parse(list.body).as_object()["Backups"].as_array();
  // The first start's copy, and one for each answered restore: its copy is on disk before the
  // reply. A restore cut off after writing its copy leaves one more.
  EXPECT_GE(names.size(), std::min<std::size_t>(kKeepNewest, 1 + answered));
  EXPECT_LE(names.size(), kKeepNewest);
  for (const auto& b : names) EXPECT_EQ(b.as_object().at("Valid"), true) << b;
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
  }
}

}  // namespace
}  // namespace vedad::test
