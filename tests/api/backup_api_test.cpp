// Backups through the API: the list at GET /backups and the "restore" operation, on an
// in-process record with a data folder (a kill of the real program while copies are written:
// process_backup_test).
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "app/app.hpp"
#include "app/backups.hpp"
#include "backup_support.hpp"
#include "base/json.hpp"
#include "http/handler.hpp"
#include "http/http_server.hpp"
#include "platform/listener.hpp"
#include "show/show_json.hpp"
#include "show/validate.hpp"
#include "support.hpp"

namespace vedad::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real handler over a record whose show lives in a temporary data folder.
class BackupApi : public ::testing::Test {
 protected:
  // Must run before serve, which opens this file as the record's show. The text may be broken on
  // purpose, and binary mode keeps its bytes and size exact.
  void startWith(const std::string& showText) {
    folder = fs::path(data.path()) / "Talvik" / "backups";
    fs::create_directories(folder);
    std::ofstream(fs::path(data.path()) / "Talvik" / "show.json", std::ios::binary) << showText;
  }
  // Port 0 lets the system pick a free port, which is read back for the requests. LocalNow reads
  // the fixture's clock at each call, so a test can move the time after the start and so choose
  // the name of the next copy.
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
    // Null when a test failed before the server started; TearDown runs then as well.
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
    // An empty list may arrive as null, which becomes an empty array so that tests can count it.
    return o["Backups"].is_null() ? boost::json::array{} : o["Backups"].as_array();
  }
  // The lock is held for this one expression, so the value can go into a request that needs the
  // lock itself.
  uint64_t rev() { return app->lock()->Engine.Rev; }

  // Members are destroyed in reverse order: the server goes before the record it serves, and the
  // folder on disk goes last.
  TempDir data;
  fs::path folder;
  platform::LocalTime clock{2026, 12, 22, 19, 30, 5};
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
    // The block lets go of the lock before the next request reaches the handler, which works on
    // the same record.
    auto live = app->lock();
    live->Engine.Master = 70;
    live->Engine.Scenes[0].Name = "편집";
    live->Engine.changed();
  }
  auto list = listed();
  EXPECT_EQ(list["Protected"], false);
  EXPECT_EQ(list["Error"], "");
  ASSERT_EQ(list["Backups"].as_array().size(), 1u);
  // The size is that of the show as loaded, with Master 20, so the copy was taken at the start and
  // not after the edit to 70. Its name carries the clock's 19:30:05.
  EXPECT_EQ(boost::json::serialize(list["Backups"].as_array()[0]),
            R"({"Name":"show-2026-12-22-193005-start.json","Date":"2026-12-22","Time":"19:30:05",)"
            R"("Reason":"start","Size":)" +
                std::to_string(encoded(old).size()) + R"(,"Scenes":15,"Groups":2,"Valid":true})");

  // The clock moves to 19:45:05, so the copy made by the restore is named 194505, apart from the
  // start copy's 193005.
  clock.Minute = 45;
  Reply r = post(port, restoreBody("show-2026-12-22-193005-start.json", rev()));
  ASSERT_EQ(r.status, 200) << r.body;
  auto state = stateOf(r).as_object();
  EXPECT_EQ(state["Config"].as_object()["Master"], 20) << "the reply carries the restored show";
  // The default name of the first scene, since old differs from the defaults in Master alone; the
  // edited name must be gone.
  EXPECT_EQ(state["Config"].as_object()["Scenes"].as_array()[0].as_object()["Name"], "오로라");
  EXPECT_TRUE(app->lock()->Engine.Dirty) << "saved like any replacement";

  // The show it replaced is listed at once, newest first, and restoring it undoes the restore.
  auto after = copies();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].as_object()["Name"], "show-2026-12-22-194505-restore.json");
  EXPECT_EQ(after[0].as_object()["Valid"], true);
  r = post(port, restoreBody("show-2026-12-22-194505-restore.json", rev()));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(app->lock()->Engine.Master, 70);
  EXPECT_EQ(app->lock()->Engine.Scenes[0].Name, "편집");
  // The second restore also keeps what it replaced, though the clock has not moved since the
  // first: one start copy and two restore copies.
  EXPECT_EQ(copies().size(), 3u);
}

// The backup task writes queued copies once a second; the list writes them first, so a
// copy taken just before it is listed.
TEST_F(BackupApi, AnImportsCopyIsListedAtOnce) {
  startWith(encoded(defaults()));
  serve();
  Show imported = defaults();
  imported.Master = 33;
  // 19:30:40 tells the import's copy from the start copy of 19:30:05.
  clock.Second = 40;
  const std::string body = R"({"Op":"config","Key":"import","Rev":)" + std::to_string(rev()) +
                           R"(,"Config":)" + encoded(imported) + "}";
  Reply r = post(port, body);
  ASSERT_EQ(r.status, 200) << r.body;
  auto after = copies();
  // The start copy and the import's copy, newest first.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].as_object()["Name"], "show-2026-12-22-193040-import.json");
  EXPECT_EQ(after[0].as_object()["Reason"], "import");
}

TEST_F(BackupApi, RefusedRestoresChangeNothing) {
  startWith(encoded(defaults()));
  Show bad = defaults();
  // Well-formed JSON with a master out of range, to reach the range check and not the parser.
  bad.Master = 150;
  std::ofstream(folder / "show-2026-12-21-0800.json", std::ios::binary) << encoded(bad);
  // Cut after 300 bytes, so the text no longer parses.
  std::ofstream(folder / "show-2026-12-21-0900.json", std::ios::binary)
      << encoded(defaults()).substr(0, 300);
  serve();
  // Counts the two planted files and the start copy, so a copy written by a refused restore would
  // show at the end.
  const std::size_t before = copies().size();
  struct Case {
    std::string body;
    std::string reply;
  };
  // In order: values out of range, unreadable text, no such copy, a path out of the folder and a
  // stale revision. "../show.json" does exist there, so its refusal shows that the name is not
  // followed as a path. The last case names a good copy, which leaves revision 0 against the
  // current 1 as the reason.
  const std::vector<Case> cases = {
      {restoreBody("show-2026-12-21-0800.json", 1), "그룹, 조명, 씬 또는 마스터 범위를 확인하세요"},
      {restoreBody("show-2026-12-21-0900.json", 1), "백업 파일을 읽을 수 없습니다 · "},
      {restoreBody("show-2026-12-20-0800.json", 1), "백업을 찾을 수 없습니다"},
      {restoreBody("../show.json", 1), "백업을 찾을 수 없습니다"},
      {restoreBody("show-2026-12-22-193005-start.json", 0),
       "설정이 변경되어 새로 불러왔습니다. 다시 시도하세요"},
  };
  for (const Case& c : cases) {
    Reply r = post(port, c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    // Compares the start, because the reply for an unreadable file goes on with a detail.
    EXPECT_TRUE(r.body.starts_with(c.reply)) << c.body << " → " << r.body;
    EXPECT_TRUE(r.body.ends_with("\n"));
  }
  auto live = app->lock();
  EXPECT_EQ(live->Engine.Rev, 1u);
  EXPECT_FALSE(live->Engine.Dirty);
  EXPECT_TRUE(live->Backups.Pending.empty());
  // Asks the record directly: live holds the lock until the test ends, and a request to the server
  // could wait for it.
  EXPECT_EQ(app->Backups.list().size(), before);
}

TEST_F(BackupApi, AProtectedStartListsTheCopiesAndRestoresTheNewestValidOne) {
  // A show file that does not parse puts the record into its protected state.
  startWith("{");
  Show good = defaults();
  good.Master = 33;
  std::ofstream(folder / "show-2026-12-20-0800.json", std::ios::binary) << encoded(defaults());
  std::ofstream(folder / "show-2026-12-21-0800.json", std::ios::binary) << encoded(good);
  // The newest copy is broken, so the newest valid one is second in the list. Its Master of 33
  // sets it apart from the older default copy.
  std::ofstream(folder / "show-2026-12-21-0900.json", std::ios::binary) << "{";
  serve();
  auto list = listed();
  EXPECT_EQ(list["Protected"], true);
  auto all = list["Backups"].as_array();
  // Just the three planted files: a protected start adds no copy of its own.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].as_object()["Valid"], false);
  EXPECT_EQ(all[1].as_object()["Valid"], true);
  ASSERT_EQ(post(port, restoreBody("show-2026-12-21-0800.json", 1)).status, 200);
  EXPECT_EQ(app->lock()->Engine.Master, 33);
  EXPECT_EQ(copies().size(), 3u) << "nothing is written while the show file is protected";
  // The damaged file keeps its bytes even after a successful restore, which changed the show in
  // memory.
  EXPECT_EQ(readAll(fs::path(data.path()) / "Talvik" / "show.json"), "{");
}

TEST_F(BackupApi, TheListNeedsTheMarker) {
  startWith(encoded(defaults()));
  serve();
  // Sends a lone Host header in place of pageHeaders(), with which listed() gets 200 for the same
  // request.
  Reply r = call(port, "GET", "/backups", {{"Host", "127.0.0.1:45120"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "Forbidden\n");
}

}  // namespace
}  // namespace vedad::test
