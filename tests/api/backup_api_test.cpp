// Backups through the API: the list at GET /backups and the "restore" operation, on an
// in-process record with a data folder; and, with the real program, a kill while copies are
// written.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "app/app.hpp"
#include "app/backups.hpp"
#include "base/json.hpp"
#include "http/handler.hpp"
#include "http/http_server.hpp"
#include "platform/listener.hpp"
#include "show/show_json.hpp"
#include "show/validate.hpp"
#include "support.hpp"
#include "support/largest_show.hpp"
#include "support/process.hpp"

namespace vedad::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string encoded(const Show& s) {
  return json::encode(toJSON(s), 2);
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string restoreBody(const std::string& name, uint64_t rev) {
  return R"({"Op":"restore","Key":")" + name + R"(","Rev":)" + std::to_string(rev) + "}";
}

// The real handler over a record whose show lives in a temporary data folder.
class BackupApi : public ::testing::Test {
 protected:
  void startWith(const std::string& showText) {
    folder = fs::path(data.path()) / "Talvik" / "backups";
    fs::create_directories(folder);
    std::ofstream(fs::path(data.path()) / "Talvik" / "show.json", std::ios::binary) << showText;
  }
  void serve() {
    Ports ports;
    ports.LocalNow = [this] { return clock; };
    app = newApp((fs::path(data.path()) / "Talvik" / "show.json").string(), std::move(ports));
    auto listener = platform::listenLoopback(io, 0);
    ASSERT_TRUE(listener.has_value());
    port = listener->local_endpoint().port();
    server = HttpServer::start(*listener, handler(*app), HttpLimits{}, screen(*app));
  }
  void TearDown() override {
    if (server) server->close();
  }
  boost::json::object listed() {
    Reply r = call(port, "GET", "/backups", pageHeaders());
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.body.ends_with("}\n"));
    return boost::json::parse(r.body).as_object();
  }
  boost::json::array copies() {
    auto o = listed();
    return o["Backups"].is_null() ? boost::json::array{} : o["Backups"].as_array();
  }
  uint64_t rev() { return app->lock()->Engine.Rev; }

  TempDir data;
  fs::path folder;
  platform::LocalTime clock{2026, 12, 22, 19, 30};
  boost::asio::io_context io;
  std::unique_ptr<App> app;
  uint16_t port = 0;
  std::shared_ptr<HttpServer> server;
};

TEST_F(BackupApi, ARestoreReplacesTheShowAndIsItselfUndoable) {
  Show old = defaults();
  old.Master = 20;
  startWith(encoded(old));
  serve();
  // The start copy, then the operator's edit.
  {
    auto live = app->lock();
    live->Engine.Master = 70;
    live->Engine.Scenes[0].Name = "편집";
    live->Engine.changed();
  }
  auto list = listed();
  EXPECT_EQ(list["Protected"], false);
  EXPECT_EQ(list["Error"], "");
  ASSERT_EQ(list["Backups"].as_array().size(), 1u);
  EXPECT_EQ(boost::json::serialize(list["Backups"].as_array()[0]),
            R"({"Name":"show-2026-12-22-1930.json","Date":"2026-12-22","Time":"19:30","Size":)" +
                std::to_string(encoded(old).size()) + R"(,"Scenes":15,"Groups":2,"Valid":true})");

  clock.Minute = 45;
  Reply r = post(port, restoreBody("show-2026-12-22-1930.json", rev()));
  ASSERT_EQ(r.status, 200) << r.body;
  auto state = stateOf(r).as_object();
  EXPECT_EQ(state["Config"].as_object()["Master"], 20) << "the reply carries the restored show";
  EXPECT_EQ(state["Config"].as_object()["Scenes"].as_array()[0].as_object()["Name"], "오로라");
  EXPECT_TRUE(app->lock()->Engine.Dirty) << "saved like any replacement";

  // The show it replaced is listed at once, newest first, and restoring it undoes the restore.
  auto after = copies();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].as_object()["Name"], "show-2026-12-22-1945.json");
  EXPECT_EQ(after[0].as_object()["Valid"], true);
  r = post(port, restoreBody("show-2026-12-22-1945.json", rev()));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(app->lock()->Engine.Master, 70);
  EXPECT_EQ(app->lock()->Engine.Scenes[0].Name, "편집");
  EXPECT_EQ(copies().size(), 3u);
}

TEST_F(BackupApi, RefusedRestoresChangeNothing) {
  startWith(encoded(defaults()));
  Show bad = defaults();
  bad.Master = 150;
  std::ofstream(folder / "show-2026-12-21-0800.json", std::ios::binary) << encoded(bad);
  std::ofstream(folder / "show-2026-12-21-0900.json", std::ios::binary)
      << encoded(defaults()).substr(0, 300);
  serve();
  const std::size_t before = copies().size();
  struct Case {
    std::string body;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {restoreBody("show-2026-12-21-0800.json", 1), "그룹, 조명, 씬 또는 마스터 범위를 확인하세요"},
      {restoreBody("show-2026-12-21-0900.json", 1), "백업 파일을 읽을 수 없습니다 · "},
      {restoreBody("show-2026-12-20-0800.json", 1), "백업을 찾을 수 없습니다"},
      {restoreBody("../show.json", 1), "백업을 찾을 수 없습니다"},
      {restoreBody("show-2026-12-22-1930.json", 0),
       "설정이 변경되어 새로 불러왔습니다. 다시 시도하세요"},
  };
  for (const Case& c : cases) {
    Reply r = post(port, c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_TRUE(r.body.starts_with(c.reply)) << c.body << " → " << r.body;
    EXPECT_TRUE(r.body.ends_with("\n"));
  }
  auto live = app->lock();
  EXPECT_EQ(live->Engine.Rev, 1u);
  EXPECT_FALSE(live->Engine.Dirty);
  EXPECT_TRUE(live->Backups.Pending.empty());
  EXPECT_EQ(app->Backups.list().size(), before);
}

TEST_F(BackupApi, AProtectedStartListsTheCopiesAndRestoresTheNewestValidOne) {
  startWith("{");
  Show good = defaults();
  good.Master = 33;
  std::ofstream(folder / "show-2026-12-20-0800.json", std::ios::binary) << encoded(defaults());
  std::ofstream(folder / "show-2026-12-21-0800.json", std::ios::binary) << encoded(good);
  std::ofstream(folder / "show-2026-12-21-0900.json", std::ios::binary) << "{";
  serve();
  auto list = listed();
  EXPECT_EQ(list["Protected"], true);
  auto all = list["Backups"].as_array();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].as_object()["Valid"], false);
  EXPECT_EQ(all[1].as_object()["Valid"], true);
  ASSERT_EQ(post(port, restoreBody("show-2026-12-21-0800.json", 1)).status, 200);
  EXPECT_EQ(app->lock()->Engine.Master, 33);
  EXPECT_EQ(copies().size(), 3u) << "nothing is written while the show file is protected";
  EXPECT_EQ(readAll(fs::path(data.path()) / "Talvik" / "show.json"), "{");
}

TEST_F(BackupApi, TheListNeedsTheMarker) {
  startWith(encoded(defaults()));
  serve();
  Reply r = call(port, "GET", "/backups", {{"Host", "127.0.0.1:45120"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "Forbidden\n");
}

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
  EXPECT_GT(names.size(), 6u);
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
