// Finding the devices, reading their reports, and the keep-alive, on the fake HID layer.
#include "app/watch.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/keep_alive.hpp"
#include "support/hid_fake.hpp"
#include "support/timing.hpp"
#include "surface/dock_protocol.hpp"

namespace vedad {
namespace {

using platform::FakeHid;
using testing::eventually;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// The test class's path() keeps only the first 12 characters of such an identification, here
// "/dev/hidraw1", so the device number must stay a single digit.
constexpr const char* kDock = "/dev/hidraw1#vid_5548&pid_6670&mi_00";
constexpr const char* kDock2 = "/dev/hidraw2#vid_5548&pid_6670&mi_00";
constexpr const char* kPad = "/dev/hidraw3#vid_1209&pid_ed08&mi_00";

// true stands for the dock, false for the pad and nullopt for neither. The pad rows show that
// mi_00 is required. The last row holds both identifications and must give true, so the dock has
// to be tested first.
TEST(DeviceKind, MatchesLowerCasedIdentificationsDockFirst) {
  struct Case {
    const char* id;
    std::optional<bool> kind;
  };
  const Case cases[] = {
      {"/dev/hidraw0#vid_5548&pid_6670&mi_00", true},
      {R"(\\?\HID#VID_5548&PID_6670&MI_00#7&1a)", true},
      {"/dev/hidraw0#vid_1209&pid_ed08&mi_00", false},
      {"/dev/hidraw0#VID_1209&PID_ED08&MI_00", false},
      {"/dev/hidraw0#vid_1209&pid_ed08&mi_01", std::nullopt},
      {"/dev/hidraw0#vid_1209&pid_ed08", std::nullopt},
      {"/dev/hidraw0#vid_046d&pid_c52b&mi_00", std::nullopt},
      {"vid_1209&pid_ed08&mi_00 vid_5548&pid_6670", true},
  };
  for (const Case& c : cases) EXPECT_EQ(deviceKind(c.id), c.kind) << c.id;
}

class Watch : public ::testing::Test {
 protected:
  // dockPause is handed to the app here, so a derived fixture has to set it before it calls this.
  void SetUp() override {
    fake = std::make_shared<FakeHid>();
    app = newApp("", Ports{.Scan = {}, .Open = {}, .Hid = fake, .DockPause = dockPause});
  }
  // Unplugs the devices first so that no reader is left waiting on one, then joins by hand: mutex
  // and got are declared after task, so they would be gone before the jthread's own destructor
  // joined a thread that still uses them. A test that never called start() has nothing to join.
  void TearDown() override {
    for (const char* id : {kDock, kDock2, kPad}) fake->unplug(path(id));
    task.request_stop();
    if (task.joinable()) task.join();
  }

  static std::string path(const char* id) { return std::string(id).substr(0, 12); }
  void plug(const char* id) { fake->plug(id, path(id)); }

  // The callback runs outside the test's thread, so got is filled under the mutex, and the bytes
  // are copied because the span only views the reader's data. The times of 20 ms and 10 ms let a
  // test see several rounds within a tenth of a second.
  void start() {
    task = std::jthread([this](std::stop_token stop) {
      watch(
          *app,
          [this](bool dock, std::span<const uint8_t> r) {
            std::lock_guard lock(mutex);
            got.emplace_back(dock, Bytes(r.begin(), r.end()));
          },
          stop, WatchTimes{20ms, 10ms});
    });
  }

  // Holds the app's lock only while f runs and returns the result by value. Inside eventually()
  // each try therefore locks anew, and the watcher can change the state between tries.
  template <class F>
  auto live(F&& f) {
    auto l = app->lock();
    return f(*l);
  }

  std::shared_ptr<FakeHid> fake;
  Pause dockPause;  // the app's dock pause; empty sleeps
  std::unique_ptr<App> app;
  std::jthread task;
  std::mutex mutex;
  // The flag is true for the dock and false for the pad; guarded by mutex.
  std::vector<std::pair<bool, Bytes>> got;
};

TEST_F(Watch, DockComesReportsAndGoes) {
  live([](Live& l) {
    // An error left from before has to disappear when the dock is opened, not merely when the
    // watch starts.
    l.Dock.Input.Error = "old error";
    return 0;
  });
  start();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(live([](Live& l) { return l.Dock.Input.Dock; }));

  plug(kDock);
  ASSERT_TRUE(eventually([&] { return live([](Live& l) { return l.Dock.Input.Dock; }); }));
  // Neither the error nor the path is waited for: both must be up to date by the time the Dock
  // flag can be seen.
  EXPECT_EQ(live([](Live& l) { return l.Dock.Input.Error; }), "");
  EXPECT_EQ(app->Hid.dockPath(), path(kDock));

  // A full read passes 512 bytes without the report ID; a 1-byte read is ignored.
  Bytes full(513, 0);
  // Marks the first and last byte after the report ID, at 1 and 512, so a copy shifted or cut by
  // one byte would show.
  full[1] = 'A', full[512] = 0x7f;
  fake->inject(path(kDock), {0});
  fake->inject(path(kDock), full);
  fake->inject(path(kDock), {0, 'B'});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return got.size() == 2;
  }));
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(got[0].first);
    EXPECT_EQ(got[0].second, Bytes(full.begin() + 1, full.end()));
    EXPECT_EQ(got[1].second, Bytes{'B'});
  }

  // Set by hand, since nothing in this test wakes the dock; the unplugging has to reset it
  // together with the Dock flag.
  live([](Live& l) { return l.Dock.Awake = true; });
  fake->unplug(path(kDock));
  ASSERT_TRUE(eventually([&] { return !live([](Live& l) { return l.Dock.Input.Dock; }); }));
  EXPECT_FALSE(live([](Live& l) { return l.Dock.Awake; }));
  // The path is waited for on its own, as it may be cleared a little after the flag. Without a
  // path sendDock must return false.
  ASSERT_TRUE(eventually([&] { return app->Hid.dockPath().empty(); }));
  EXPECT_FALSE(app->Hid.sendDock(stpReport()));

  // Plugged back in, it is found again after the pause and the next scan.
  plug(kDock);
  ASSERT_TRUE(eventually([&] { return live([](Live& l) { return l.Dock.Input.Dock; }); }));
  EXPECT_TRUE(app->Hid.sendDock(stpReport()));
}

TEST_F(Watch, OnlyTheFirstListedDockIsOpened) {
  // Both docks are present before the first scan, so the choice does not depend on timing.
  plug(kDock);
  plug(kDock2);
  start();
  ASSERT_TRUE(fake->waitReaders(path(kDock), 1));
  std::this_thread::sleep_for(100ms);  // several scans
  EXPECT_EQ(fake->readers(path(kDock2)), 0);
  // The second dock may be opened only once the first one's reader has ended.
  fake->unplug(path(kDock));
  ASSERT_TRUE(fake->waitReaders(path(kDock2), 1));
  EXPECT_TRUE(eventually([&] { return app->Hid.dockPath() == path(kDock2); }));
}

TEST_F(Watch, PadComesAndGoesResettingItsButtons) {
  // Leftover button bits, 15 + 255 = 270 in the sum below, which must be 0 as soon as the pad
  // counts as present.
  live([](Live& l) {
    l.Dock.Input.Mask = 0x0f;
    l.Dock.Input.Previous = 0xff;
    return 0;
  });
  plug(kPad);
  start();
  ASSERT_TRUE(eventually([&] { return live([](Live& l) { return l.Dock.Input.Pad; }); }));
  EXPECT_EQ(live([](Live& l) { return l.Dock.Input.Mask + l.Dock.Input.Previous; }), 0u);
  EXPECT_EQ(app->Hid.dockPath(), "");  // the pad is not the dock
  fake->inject(path(kPad), {0, 0x21, 0, 0, 0, 0x03, 0, 0});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return got.size() == 1;
  }));
  EXPECT_FALSE(got[0].first);
  live([](Live& l) { return l.Dock.Input.Mask = 3; });
  fake->unplug(path(kPad));
  ASSERT_TRUE(eventually([&] { return !live([](Live& l) { return l.Dock.Input.Pad; }); }));
  EXPECT_EQ(live([](Live& l) { return l.Dock.Input.Mask; }), 0);
}

TEST_F(Watch, ListAndOpenFailuresShowAndAreRetried) {
  fake->failList(0x1a);
  start();
  ASSERT_TRUE(eventually(
      [&] { return live([](Live& l) { return l.Dock.Input.Error == "HID 검색 실패 1a"; }); }));

  plug(kDock);
  // The open fault is set before the listing works again; in the other order a scan in between
  // could open the dock and the message would never appear.
  fake->failOpen(path(kDock), "Access is denied.");
  fake->failList(std::nullopt);
  ASSERT_TRUE(eventually(
      [&] { return live([](Live& l) { return l.Dock.Input.Error == "Access is denied."; }); }));
  fake->failOpen(path(kDock), std::nullopt);
  ASSERT_TRUE(eventually([&] { return live([](Live& l) { return l.Dock.Input.Dock; }); }));
  EXPECT_EQ(live([](Live& l) { return l.Dock.Input.Error; }), "");

  // A failing listing leaves the running reader alone.
  fake->failList(0x1a);
  // Long enough for several failing scans. The count of 1 shows that the reader was neither
  // dropped nor started twice.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(fake->readers(path(kDock)), 1);
  EXPECT_TRUE(live([](Live& l) { return l.Dock.Input.Dock; }));
}

class KeepAlive : public Watch {
 protected:
  // The empty pause makes the app's dock pauses take no time. The path is set by hand because most
  // of these tests call keepAliveOnce without a running watcher.
  void SetUp() override {
    dockPause = [](std::chrono::milliseconds) {};
    Watch::SetUp();
    plug(kDock);
    app->Hid.setDockPath(path(kDock));
  }
};

TEST_F(KeepAlive, SendsConnectOnlyWhileAwake) {
  keepAliveOnce(*app);
  EXPECT_TRUE(fake->writes().empty());
  live([](Live& l) { return l.Dock.Awake = true; });
  keepAliveOnce(*app);
  Bytes connect(kReportSize, 0);
  // The length is given because the text holds two zero bytes: 3 + 2 + 7 = 12. Without it the
  // string would end after "CRT".
  const std::string word("CRT\0\0CONNECT", 12);
  std::copy(word.begin(), word.begin() + 12, connect.begin());
  EXPECT_EQ(fake->reports(), std::vector<Bytes>{connect});
}

TEST_F(KeepAlive, FailureShowsAndOnlyItsOwnErrorIsCleared) {
  live([](Live& l) { return l.Dock.Awake = true; });
  fake->failWritesWhen([](std::size_t, std::span<const uint8_t>) {
    return std::optional<FakeHid::Fault>(FakeHid::Fault{FakeHid::Outcome::failed, "boom"});
  });
  keepAliveOnce(*app);
  // One round tries the write three times before it shows the error; the fake counts failed writes
  // too.
  EXPECT_EQ(fake->writes().size(), 3u);
  EXPECT_EQ(live([](Live& l) { return l.Dock.Input.Error; }), "연결 유지 · boom");

  fake->failWritesWhen({});
  keepAliveOnce(*app);
  EXPECT_EQ(live([](Live& l) { return l.Dock.Input.Error; }), "");

  // An error that the keep-alive did not set must survive a round that succeeds.
  live([](Live& l) { return l.Dock.Input.Error = "MiraBox · key 1 BAT: boom"; });
  keepAliveOnce(*app);
  EXPECT_EQ(live([](Live& l) { return l.Dock.Input.Error; }), "MiraBox · key 1 BAT: boom");
}

TEST_F(KeepAlive, DockPulledWhileWaitingForTheDockLockSetsNoError) {
  start();
  ASSERT_TRUE(eventually([&] { return live([](Live& l) { return l.Dock.Input.Dock; }); }));
  live([](Live& l) { return l.Dock.Awake = true; });
  std::thread round;
  {
    // A display pass holds the dock lock while the keep-alive starts and the dock is pulled.
    auto pass = app->lockDock();
    round = std::thread([this] { keepAliveOnce(*app); });
    // Gives the round time to reach the dock lock. The watcher must then clear the Dock flag while
    // that lock is still held here, so it may not wait for the lock itself.
    std::this_thread::sleep_for(50ms);
    fake->unplug(path(kDock));
    EXPECT_TRUE(eventually([&] { return live([](Live& l) { return !l.Dock.Input.Dock; }); }));
  }
  // Joined only after the scope has released the dock lock, since the round cannot finish before.
  // It must then notice that the dock is gone and write nothing.
  round.join();
  EXPECT_EQ(live([](Live& l) { return l.Dock.Input.Error; }), "");
  EXPECT_TRUE(fake->writes().empty());
}

}  // namespace
}  // namespace vedad
