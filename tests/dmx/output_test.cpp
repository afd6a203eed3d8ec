/*
 * Checks how the DMX output is chosen, started, stopped, remembered and watched, with fake ports
 * in place of hardware. A press only queues an open and a start only queues the write of
 * output.json; openQueued and writeQueued carry them out, so a test can look at the record in
 * between. Devices decides what scans and opens return, and its fake port records the calls it
 * gets. The remembered choice is read while the record is made, so output.json has to be in place
 * before newApp. Tests with a watcher thread take the application lock for one look at a time,
 * since the watcher needs it too.
 */
#include "app/output_control.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/output_store.hpp"
#include "dmx/fake_qlc.hpp"
#include "dmx/output_rig.hpp"
#include "support/outputs.hpp"
#include "support/saving.hpp"
#include "support/timing.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using testing::DataDir;
using testing::Devices;
using Strings = std::vector<std::string>;

// Returns the first word whose face equals the live one, or "?" if none does, so a mismatch shows
// up as a word in the test output.
std::string status(const Live& live) {
  for (std::string w : {"live", "unpatched", "qlc", "ola", "ready", "retry", "missing", "choose"}) {
    if (outputKey(live) == outputStatusFace(w)) return w;
  }
  return "?";
}

// An open port decides first: it reads as live even with an old fault, or as unpatched with a
// warning. With nothing open, a remembered OLA or QLC+ choice counts whatever the serial list
// holds, and a fault turns it into retry. A remembered serial port must be in the list: COM7
// against COM1 and COM2 is missing. With nothing remembered, one port is ready, or retry after a
// fault, while two ask for a choice even after a fault.
TEST(OutputStatus, EveryRowOfTheTable) {
  struct Case {
    std::string port;
    OutputChoice last;
    Strings available;
    std::string fault;
    std::string want;
    // Last and defaulted, so that only the row with a warning has to name it.
    std::string warning = "";
  } cases[] = {
      {"OLA 1", {"OLA 1", "ola", 1}, {}, "", "live"},
      {"OLA 1", {"OLA 1", "ola", 1}, {}, "", "unpatched", "no port"},
      {"", {"OLA 3", "ola", 3}, {"COM1"}, "", "ola"},
      {"", {"OLA 3", "ola", 3}, {}, "olad 연결 끊김", "retry"},
      {"COM5", {"COM5", "open"}, {}, "", "live"},
      {"QLC+", {"QLC+", "qlc"}, {}, "old", "live"},
      {"", {"QLC+", "qlc"}, {}, "", "qlc"},
      {"", {"QLC+", "qlc"}, {"COM1", "COM2"}, "QLC+ 연결 종료", "retry"},
      {"", {}, {}, "", "missing"},
      {"", {"COM7", "pro"}, {"COM1", "COM2"}, "", "missing"},
      {"", {"COM5", "open"}, {"COM1", "COM5"}, "", "ready"},
      {"", {"COM5", "open"}, {"COM5"}, "Input/output error", "retry"},
      {"", {}, {"COM3"}, "", "ready"},
      {"", {}, {"COM3"}, "short write", "retry"},
      {"", {}, {"COM3", "COM4"}, "", "choose"},
      {"", {}, {"COM3", "COM4"}, "short write", "choose"},
  };
  for (const auto& c : cases) {
    // The fields are set directly, without a scan or an opener, so each row tests the status rule
    // alone.
    Live live("");
    live.Output.Port = c.port;
    live.Output.Last = c.last;
    live.Output.Available = c.available;
    live.Output.Fault = c.fault;
    live.Output.Warning = c.warning;
    EXPECT_EQ(status(live), c.want) << c.port << "|" << c.last.Port << "|" << c.fault;
  }
  // The fifth field is the action a press on this face asks for, in the words that outputPress
  // takes. An unknown status word gives an empty face.
  EXPECT_EQ(outputStatusFace("ready"),
            (Face{"DMX 대기 · 연결", "dmx", "#ff3049", "", "connect", 0}));
  EXPECT_EQ(outputStatusFace("choose"),
            (Face{"DMX 포트 선택 · 앱에서 선택", "dmx", "#ffd16f", "", "rescan", 0}));
  EXPECT_EQ(outputStatusFace("ola"), (Face{"DMX OLA · 연결", "dmx", "#ff3049", "", "connect", 0}));
  EXPECT_EQ(outputStatusFace("unpatched"),
            (Face{"DMX OLA 패치 없음 · 연결 끊기", "dmx", "#ffd16f", "", "disconnect", 0}));
  EXPECT_EQ(outputStatusFace("nonsense"), Face{});
}

TEST(OutputControl, APressOnReadyConnectsTheOnlyPortAndRemembersIt) {
  DataDir dir;
  Devices dev;
  // Set before newApp, because making the record already scans once.
  dev.ports = {"COM5"};
  auto app = newApp(dir.show(), dev.make());
  auto live = app->lock();
  // The engine is put in a busy state first, so that the reset done by the start is visible below.
  // The three groups also set how many start-up presets have to wait.
  live->Engine.Groups = List<std::string>({"a", "b", "c"});
  live->Engine.Tempo.Running = true;
  live->Engine.GroupTempos[2].Taps = 3;
  live->Engine.Held[1] = true;
  live->Engine.ActivePreset = 4;
  EXPECT_EQ(status(*live), "ready");

  ASSERT_TRUE(outputPress(*live, "connect"));
  // The press has only queued the open; the port is opened here.
  ASSERT_TRUE(test::openQueued(*live));
  EXPECT_EQ(dev.opened, (std::vector<std::pair<std::string, std::string>>{{"COM5", "open"}}));
  EXPECT_EQ(live->Output.Port, "COM5");
  EXPECT_EQ(live->Output.Mode, "open");
  EXPECT_EQ(status(*live), "live");
  // The file is written only now. A serial choice is stored without a Universe field.
  test::writeQueued(*live);
  EXPECT_EQ(dir.get("output.json"), R"({"Port":"COM5","Mode":"open"})");
#ifndef _WIN32
  // Only the owner may read and write the file, mode 0600 on POSIX systems.
  EXPECT_EQ(std::filesystem::status(dir.output()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  // The starting state: dark, stopped, nothing held, and the start-up preset waits.
  EXPECT_TRUE(live->Engine.Black);
  EXPECT_FALSE(live->Engine.Tempo.Running);
  EXPECT_EQ(live->Engine.GroupTempos[2].Taps, 0);
  EXPECT_FALSE(live->Engine.Held[1]);
  EXPECT_EQ(live->Engine.ActivePreset, 0);
  // One flag per group: a, b and c wait for their preset, and the fourth slot stays clear.
  EXPECT_TRUE(live->Engine.Startup[0] && live->Engine.Startup[1] && live->Engine.Startup[2]);
  EXPECT_FALSE(live->Engine.Startup[3]);
  // One frame is a break followed by a write. The first holds 513 zeros, the start code and 512
  // channels, so the rig is dark from the first signal on.
  EXPECT_EQ(dev.port->kinds(), (Strings{"break", "write"}));
  EXPECT_EQ(dev.port->writes()[0], std::vector<uint8_t>(513, 0));

  ASSERT_TRUE(outputPress(*live, "disconnect"));
  // Stopping sends a second zero frame before it closes the port, so the last thing the rig
  // receives is darkness.
  EXPECT_EQ(dev.port->kinds(), (Strings{"break", "write", "break", "write", "close"}));
  EXPECT_EQ(live->Output.Port, "");
  EXPECT_EQ(live->Output.Mode, "");
  EXPECT_FALSE(live->Engine.Startup[0]);
  EXPECT_TRUE(live->Engine.Black) << "the blackout stays";
  // The choice outlives the stop, which is why the status is ready again and another press can
  // reconnect.
  EXPECT_EQ(live->Output.Last, (OutputChoice{"COM5", "open"}));
  EXPECT_EQ(status(*live), "ready");
}

// A press connects only if the port it was offered for is still the right one after a fresh scan.
// When COM1 was the only port and the scan now finds COM1 and COM2, the press ends in choose. A
// remembered COM7 that is absent is not replaced by another port.
TEST(OutputControl, PressesThatOnlyScan) {
  struct Case {
    Strings atStart;                        // the scan while the record is made
    // Left empty, the press sees the same ports as at the start.
    std::deque<Strings> duringPress;        // the press's scan
    std::optional<std::string> remembered;  // output.json
    std::string action;
    std::string after;
  } cases[] = {
      {{"COM1", "COM2"}, {}, {}, "connect", "choose"},
      {{"COM1"}, {}, {}, "rescan", "ready"},
      {{"COM1"}, {{"COM1", "COM2"}}, {}, "connect", "choose"},
      // The one port is a different one by the time of the press: nothing connects.
      {{"COM1"}, {{"COM2"}}, {}, "connect", "ready"},
      {{"COM1", "COM3"}, {}, R"({"Port":"COM7","Mode":"pro"})", "connect", "missing"},
  };
  for (const auto& c : cases) {
    DataDir dir;
    if (c.remembered) dir.put("output.json", *c.remembered);
    Devices dev;
    dev.ports = c.atStart;
    auto app = newApp(dir.show(), dev.make());
    // Filled after newApp, whose own scan would otherwise use up the list meant for the press.
    dev.next = c.duringPress;
    auto live = app->lock();
    ASSERT_TRUE(outputPress(*live, c.action));
    ASSERT_TRUE(test::openQueued(*live));
    EXPECT_TRUE(dev.opened.empty()) << c.after;
    EXPECT_EQ(status(*live), c.after);
  }
}

TEST(OutputControl, StartRefusals) {
  DataDir dir;
  Devices dev;
  dev.ports = {"COM5"};
  auto app = newApp(dir.show(), dev.make());
  auto live = app->lock();
  live->Output.Fault = "old";
  // Changed after the record was made, so finding COM6 in the stored list later proves that a
  // start scans anew.
  dev.ports = {"COM5", "COM6"};
  // A port the scan doesn't find, an unknown mode and an empty mode all get the same refusal.
  for (auto [port, mode] : {std::pair{"COM9", "open"}, {"COM5", "qlcx"}, {"COM5", ""}}) {
    auto r = test::startNow(*live, port, mode);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "USB 포트와 출력 방식을 확인하세요");
  }
  // A refused start has tried nothing, so the earlier fault stays; the successful start below
  // clears it.
  EXPECT_EQ(live->Output.Fault, "old");
  EXPECT_EQ(live->Output.Available, (Strings{"COM5", "COM6"})) << "the scan was stored";
  EXPECT_TRUE(dev.opened.empty());

  ASSERT_TRUE(test::startNow(*live, "COM6", "pro"));
  EXPECT_EQ(live->Output.Fault, "");
  auto again = test::startNow(*live, "COM5", "open");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "먼저 현재 출력을 중지하세요");
  EXPECT_EQ(live->Output.Port, "COM6");
  // The second start was turned down before it reached the opener.
  EXPECT_EQ(dev.opened.size(), 1u);
}

TEST(OutputControl, FailedStartsRememberNothing) {
  struct Case {
    std::optional<std::string> openError, writeError;
    std::string want;
    // What the port sees: nothing if the open fails. If the zero frame fails, the stop tries
    // another frame, which fails too as the error stays set, and still closes the port.
    Strings calls;
  } cases[] = {
      {"Device or resource busy", {}, "Device or resource busy", {}},
      // The zero frame fails: stopped again, and the stop's own failure is replaced.
      {{},
       "Input/output error",
       "Input/output error",
       {"break", "write", "break", "write", "close"}},
  };
  for (const auto& c : cases) {
    DataDir dir;
    Devices dev;
    dev.ports = {"COM5"};
    dev.openError = c.openError;
    dev.port->writeError = c.writeError;
    auto app = newApp(dir.show(), dev.make());
    auto live = app->lock();
    auto r = test::startNow(*live, "COM5", "open");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.want);
    EXPECT_EQ(live->Output.Fault, c.want);
    EXPECT_EQ(live->Output.Port, "");
    EXPECT_FALSE(live->Output.Out.Port);
    // A choice is remembered only once the output runs, so a failed start can't replace a good
    // one.
    EXPECT_EQ(live->Output.Last, OutputChoice{});
    // Shows that no write was queued: the file doesn't exist even after the queue has run.
    test::writeQueued(*live);
    EXPECT_FALSE(dir.get("output.json"));
    EXPECT_EQ(dev.port->kinds(), c.calls);
    EXPECT_EQ(status(*live), "retry");
  }
}

TEST(OutputControl, ClosingFailureIsTheFault) {
  Devices dev;
  dev.ports = {"COM5"};
  auto app = newApp("", dev.make());
  auto live = app->lock();
  ASSERT_TRUE(test::startNow(*live, "COM5", "open"));
  // Set after the start, so that only the close fails. The record lets go of the port all the
  // same, and a new start is possible.
  dev.port->closeError = "Bad file descriptor";
  stopOutput(*live);
  EXPECT_EQ(live->Output.Port, "");
  EXPECT_FALSE(live->Output.Out.Port);
  EXPECT_EQ(live->Output.Fault, "Bad file descriptor");
  EXPECT_EQ(status(*live), "retry");
}

// Key names match in any case and unknown keys are ignored. For OLA the label is rebuilt from the
// universe, so Port "x" with 32767 becomes "OLA 32767"; a missing universe means 1, while 0, 32768
// or a string rejects the whole choice. A serial mode needs a port, but QLC+ does not.
TEST(OutputStore, WhatLoadingAccepts) {
  struct Case {
    std::string file;
    OutputChoice want;
  } cases[] = {
      {R"({"Port":"COM5","Mode":"open"})", {"COM5", "open"}},
      {R"({"port":"COM3","MODE":"pro","Other":1})", {"COM3", "pro"}},
      {R"({"Mode":"qlc"})", {"", "qlc"}},
      {R"({"Port":"OLA 7","Mode":"ola","Universe":7})", {"OLA 7", "ola", 7}},
      {R"({"Port":"x","Mode":"ola","universe":32767})", {"OLA 32767", "ola", 32767}},
      {R"({"Mode":"ola"})", {"OLA 1", "ola", 1}},
      {R"({"Port":"OLA 0","Mode":"ola","Universe":0})", {}},
      {R"({"Port":"OLA","Mode":"ola","Universe":32768})", {}},
      {R"({"Port":"OLA","Mode":"ola","Universe":"2"})", {}},
      {R"({"Port":"","Mode":"open"})", {}},
      {R"({"Port":"COM5","Mode":"dmx"})", {}},
      {R"({"Port":5,"Mode":"open"})", {}},
      {"{", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    DataDir dir;
    dir.put("output.json", c.file);
    auto app = newApp(dir.show(), Devices{}.make());
    EXPECT_EQ(app->lock()->Output.Last, c.want) << c.file;
    // An unusable file counts as no choice and is not reported as a saving error.
    EXPECT_EQ(app->lock()->Save.Error, "") << c.file;
  }
}

TEST(OutputStore, TheSameChoiceIsNotWrittenAgain) {
  DataDir dir;
  // Key case and order differ from what the program writes, so a rewrite of the same choice would
  // change the text and be noticed.
  const std::string file = R"({"mode":"open","port":"COM5"})";
  dir.put("output.json", file);
  Devices dev;
  dev.ports = {"COM5"};
  auto app = newApp(dir.show(), dev.make());
  auto live = app->lock();
  ASSERT_TRUE(test::startNow(*live, "COM5", "open"));
  test::writeQueued(*live);
  EXPECT_EQ(dir.get("output.json"), file);
  stopOutput(*live);
  // A different mode on the same port is a new choice and is written.
  ASSERT_TRUE(test::startNow(*live, "COM5", "pro"));
  test::writeQueued(*live);
  EXPECT_EQ(dir.get("output.json"), R"({"Port":"COM5","Mode":"pro"})");
}

TEST(OutputStore, AFailedWriteKeepsTheOutputAndTriesAgain) {
  DataDir dir;
  // The save goes through this temporary name, so a directory in its place makes the write fail on
  // every system.
  std::filesystem::create_directory(dir.path() / "output.json.tmp");  // cannot be written
  Devices dev;
  dev.ports = {"COM5"};
  auto app = newApp(dir.show(), dev.make());
  auto live = app->lock();
  ASSERT_TRUE(test::startNow(*live, "COM5", "open"));
  EXPECT_EQ(live->Output.Port, "COM5");
  test::writeQueued(*live);
  EXPECT_TRUE(live->Save.Error.starts_with("DMX 포트 저장 실패 · ")) << live->Save.Error;
  // After a failed write the choice doesn't count as remembered. Otherwise the next start would
  // take it for unchanged and skip the write.
  EXPECT_EQ(live->Output.Last, OutputChoice{});
  std::filesystem::remove(dir.path() / "output.json.tmp");
  stopOutput(*live);
  ASSERT_TRUE(test::startNow(*live, "COM5", "open"));
  test::writeQueued(*live);
  EXPECT_EQ(dir.get("output.json"), R"({"Port":"COM5","Mode":"open"})");
  EXPECT_EQ(live->Output.Last, (OutputChoice{"COM5", "open"}));
}

TEST(OutputStore, SuspendedSavingNeitherReadsNorWrites) {
  DataDir dir;
  // A show file that can't be parsed suspends saving for the whole folder, output.json included.
  dir.put("show.json", "{");
  const std::string file = R"({"Port":"COM5","Mode":"pro"})";
  dir.put("output.json", file);
  Devices dev;
  dev.ports = {"COM5"};
  auto app = newApp(dir.show(), dev.make());
  auto live = app->lock();
  EXPECT_EQ(live->Output.Last, OutputChoice{});
  ASSERT_TRUE(test::startNow(*live, "COM5", "open"));
  // The choice is still remembered in memory, so reconnecting works while saving is suspended.
  EXPECT_EQ(live->Output.Last, (OutputChoice{"COM5", "open"}));
  test::writeQueued(*live);
  // Still "pro", though the output was started as "open": the file was left alone.
  EXPECT_EQ(dir.get("output.json"), file);
  EXPECT_EQ(live->Save.Error, kLoadMessage);
}

TEST(OutputControl, ReconnectingAtStartUp) {
  struct Case {
    std::string remembered;
    Strings ports;
    std::optional<std::string> openError;
    // Whether the opener is called, not whether it succeeds; the row with "Permission denied" is
    // true here and still ends without a port.
    bool opens;
    std::string fault;
  } cases[] = {
      {R"({"Port":"COM5","Mode":"pro"})", {"COM1", "COM5"}, {}, true, ""},
      {R"({"Port":"COM5","Mode":"pro"})",
       {"COM5"},
       "Permission denied",
       true,
       "COM5 자동 연결 실패 · Permission denied"},
      {R"({"Port":"COM5","Mode":"pro"})", {"COM1"}, {}, false, ""},
      {R"({"Port":"QLC+","Mode":"qlc"})", {"COM1"}, {}, false, ""},
      {"", {"COM1"}, {}, false, ""},
  };
  for (const auto& c : cases) {
    DataDir dir;
    if (!c.remembered.empty()) dir.put("output.json", c.remembered);
    Devices dev;
    dev.ports = c.ports;
    dev.openError = c.openError;
    auto app = newApp(dir.show(), dev.make());
    // Called before the test takes the lock, since it gets the whole application and locks the
    // record itself.
    startSavedOutput(*app);
    auto live = app->lock();
    EXPECT_EQ(!dev.opened.empty(), c.opens) << c.remembered;
    // A remembered port that is absent is no fault; only an open that was tried and failed is,
    // with the port's name in front.
    EXPECT_EQ(live->Output.Fault, c.fault);
    EXPECT_EQ(live->Output.Port, c.opens && !c.openError ? "COM5" : "");
    EXPECT_EQ(live->Output.Mode, live->Output.Port.empty() ? "" : "pro");
  }
}

TEST(OutputControl, ARememberedQLCOpensOnAPress) {
  testing::FakeQLC server;
  DataDir dir;
  dir.put("output.json", R"({"Port":"QLC+","Mode":"qlc"})");
  Devices dev;
  auto app = newApp(dir.show(), dev.make(server.address()));
  startSavedOutput(*app);
  auto live = app->lock();
  EXPECT_EQ(live->Output.Port, "");
  // Unlike a serial port, a remembered QLC+ is not opened at start-up; it waits for a press.
  EXPECT_EQ(status(*live), "qlc");
  // With one group present, Startup[0] would be set if this start armed the presets as a serial
  // one does.
  live->Engine.Groups = List<std::string>({"a"});
  ASSERT_TRUE(outputPress(*live, "connect"));
  ASSERT_TRUE(test::openQueued(*live));
  EXPECT_EQ(live->Output.Port, "QLC+");
  EXPECT_EQ(live->Output.Mode, "qlc");
  EXPECT_TRUE(live->Engine.Black);
  EXPECT_FALSE(live->Engine.Startup[0]) << "no start-up preset for QLC+";
  EXPECT_EQ(status(*live), "live");
  stopOutput(*live);
  EXPECT_EQ(status(*live), "qlc");
}

TEST(OutputControl, StartingOLA) {
  DataDir dir;
  Devices dev;
  auto app = newApp(dir.show(), dev.make());
  auto live = app->lock();
  // The values just outside the range 1 to 32767; both are refused before the opener is called.
  for (int bad : {0, 32768}) {
    auto r = test::startNow(*live, "", "ola", bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "OLA 유니버스는 1–32767 중에서 고르세요");
  }
  EXPECT_TRUE(dev.olaOpened.empty());

  dev.olaError = "olad 응답 없음 · OLA 데몬(olad)을 실행하세요 · Connection refused";
  EXPECT_FALSE(test::startNow(*live, "", "ola", 5));
  EXPECT_EQ(live->Output.Fault, *dev.olaError);
  EXPECT_EQ(live->Output.Port, "");
  test::writeQueued(*live);
  EXPECT_EQ(dir.get("output.json"), std::nullopt);

  dev.olaError.reset();
  // A universe without a port still starts: it brings a warning, not a fault.
  dev.olaPatched = false;
  ASSERT_TRUE(test::startNow(*live, "ignored", "ola", 5));
  // Two entries, the failed open and this one; the refused universes never got here. The port
  // argument plays no part, as the label comes from the universe.
  EXPECT_EQ(dev.olaOpened, (std::vector<int>{5, 5}));
  EXPECT_EQ(live->Output.Port, "OLA 5");
  EXPECT_EQ(live->Output.Fault, "");
  EXPECT_TRUE(live->Output.Warning.starts_with("OLA 유니버스 5에 출력 포트 없음"))
      << live->Output.Warning;
  EXPECT_EQ(status(*live), "unpatched");
  test::writeQueued(*live);
  EXPECT_EQ(dir.get("output.json"), R"({"Port":"OLA 5","Mode":"ola","Universe":5})");
  EXPECT_EQ(dev.port->writes().size(), 1u) << "the zero frame";
  stopOutput(*live);
  EXPECT_EQ(live->Output.Warning, "");
  EXPECT_EQ(status(*live), "ola");
  ASSERT_TRUE(outputPress(*live, "connect"));
  ASSERT_TRUE(test::openQueued(*live));
  EXPECT_EQ(dev.olaOpened.back(), 5) << "a press opens the remembered universe";
}

TEST(OutputControl, ARememberedOLAComesBackOnceOladAnswers) {
  DataDir dir;
  dir.put("output.json", R"({"Port":"OLA 9","Mode":"ola","Universe":9})");
  Devices dev;
  // In place before startSavedOutput, so the open at start-up fails. Rejoin is then set, and the
  // watcher goes on trying.
  dev.olaError = "olad 응답 없음";
  auto app = newApp(dir.show(), dev.make());
  startSavedOutput(*app);
  EXPECT_TRUE(app->lock()->Output.Rejoin);
  std::jthread watcher([&](std::stop_token stop) { watchOla(*app, stop, 10ms); });
  // About ten rounds of the watcher, each of them refused.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(app->lock()->Output.Port, "");
  {
    // The watcher's opens read olaError on another thread under this mutex, so the change must be
    // made under it too.
    std::lock_guard l(dev.m);
    dev.olaError.reset();
  }
  EXPECT_TRUE(testing::eventually([&] { return !app->lock()->Output.Port.empty(); }));
  EXPECT_EQ(app->lock()->Output.Port, "OLA 9");
  // Cleared once the output is back, so the watcher doesn't open it a second time.
  EXPECT_FALSE(app->lock()->Output.Rejoin);
}

TEST(OutputControl, TheWatcherKeepsTheListCurrent) {
  Devices dev;
  dev.ports = {"COM1"};
  auto app = newApp("", dev.make());
  {
    std::lock_guard l(dev.m);
    dev.ports = {"COM1", "COM2"};
  }
  {
    // The inner scope ends the thread: its destructor requests the stop and joins, so the checks
    // after it see a settled record.
    std::jthread watcher([&](std::stop_token st) { watchPorts(*app, st, 5ms); });
    EXPECT_TRUE(testing::eventually([&] { return app->lock()->Output.Available.size() == 2; }));
  }
  EXPECT_EQ(app->lock()->Output.Available, (Strings{"COM1", "COM2"}));
  EXPECT_EQ(app->lock()->Output.Port, "") << "the watcher never opens anything";
}

}  // namespace
}  // namespace vedad
