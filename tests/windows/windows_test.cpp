// What Wine does as Windows does: COM port bytes and the write limit through a mapped
// pseudo-terminal, the uninstall key, the hand-over, the verifier's process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/output_store.hpp"
#include "cmd/start.hpp"
#include "platform/env.hpp"
#include "platform/install_record.hpp"
#include "platform/process.hpp"
#include "platform/serial_port.hpp"
#include "platform/setup_check.hpp"
#include "platform/sleep.hpp"
#include "platform/windows/process_win.hpp"
#include "platform/windows/signature.hpp"
#include "platform/windows/win.hpp"
#include "support/saving.hpp"
#include "support/timing.hpp"
#include "update/launch.hpp"
#include "update/stage.hpp"
#include "update/updates.hpp"

namespace vedad::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An unset variable and an empty one both give "".
std::string env(const char* name) {
  auto v = platform::getEnv(name);
  return v ? *v : "";
}

// Binary mode keeps line ends as they were written. A missing file gives an empty string.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for a file another process writes.
std::string await(const fs::path& p) {
  testing::eventually([&] { return fs::exists(p); });
  return readAll(p);
}

// The folder's name has a space and Korean letters, so the paths built from it also test quoting
// and the conversion to wide strings.
struct TempDir {
  fs::path Path;
  TempDir() {
    static int n = 0;
    // Process id times 100 plus a counter: process 1234 gets 123400, then 123401, so tests in one
    // process do not share a folder.
    Path = fs::temp_directory_path() /
           fs::path(u8"vedad 시험 " +
                    std::u8string(reinterpret_cast<const char8_t*>(
                        std::to_string(::GetCurrentProcessId() * 100 + n++).c_str())));
    fs::create_directories(Path);
  }
  ~TempDir() {
    // With an error code the removal does not throw from the destructor, for instance when a
    // started program still has its file in use.
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string operator/(const char* name) const { return win::narrow((Path / name).native()); }
};

const std::string kStandIn = VEDAD_STANDIN;

void setVar(const char* name, const std::string& value) {
  ::SetEnvironmentVariableW(win::wide(name).c_str(), win::wide(value).c_str());
}

// The script maps a pseudo-terminal as VEDAD_TEST_COM and copies what arrives to the file
// VEDAD_TEST_COM_RECEIVED (a Windows path); while VEDAD_TEST_COM_HOLD exists it reads nothing.
TEST(ComPort, BytesArriveAndAStalledLineTimesOut) {
  const std::string port = env("VEDAD_TEST_COM");
  if (port.empty()) GTEST_SKIP() << "no COM port mapped";
  auto listed = ports();
  EXPECT_NE(std::find(listed.begin(), listed.end(), port), listed.end());

  auto opened = openPort(port, "open");
  ASSERT_TRUE(opened) << opened.error().text();
  SerialPtr serial = *opened;
  std::vector<uint8_t> frame(513);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  frame[0] = 0;
  frame[5] = 0x0A;  // a line feed stays a line feed
  ASSERT_TRUE(serial->sendBreak());
  auto n = serial->write(frame);
  ASSERT_TRUE(n) << n.error().text();
  EXPECT_EQ(*n, frame.size());
  const fs::path received = win::wide(env("VEDAD_TEST_COM_RECEIVED"));
  std::string got;
  testing::eventually([&] {
    got = readAll(received);
    return got.size() >= frame.size();
  });
  EXPECT_EQ(got, std::string(frame.begin(), frame.end()));

  // A reader that stops taking bytes: the write gives up after 300 ms with what was taken.
  const fs::path hold = win::wide(env("VEDAD_TEST_COM_HOLD"));
  std::ofstream(hold).put('1');
  std::this_thread::sleep_for(50ms);
  std::vector<uint8_t> flood(4 << 20, 0x55);
  auto start = std::chrono::steady_clock::now();
  auto taken = serial->write(flood);
  auto took = std::chrono::steady_clock::now() - start;
  fs::remove(hold);
  ASSERT_TRUE(taken) << taken.error().text();
  EXPECT_LT(*taken, flood.size());
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 300ms + testing::kLateBy);
  EXPECT_TRUE(serial->close());
}

TEST(ComPort, AMissingPortFailsWithTheSystemText) {
  auto opened = openPort("COM250", "pro");
  ASSERT_FALSE(opened);
  // Only some text is required, because the system's wording can differ.
  EXPECT_FALSE(opened.error().text().empty());
}

TEST(UninstallKey, ValuesAreReadAndOneIsWrittenBack) {
  // The argument has no influence on the key here.
  const std::string key = installRecordPath("ignored");
  EXPECT_EQ(key, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KR570Vodur");
  // A key of its own, so that the record of a real installation on this machine stays untouched.
  const std::string test = key + "Test";
  ::RegDeleteTreeW(HKEY_CURRENT_USER, win::wide(test).c_str());
  auto none = readInstallRecord(test);
  // A missing key is a successful read without a record, not an error.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(writeInstallValue(test, "UpdateBase", "https://x"));  // no key, no record

  HKEY h = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win::wide(test).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  // Korean letters check the conversion in both directions. The size passed below counts bytes,
  // including the terminating zero: two for each wide character.
  std::wstring location = win::wide("C:\\Users\\연출\\AppData\\Local\\Programs\\KR570 Vedad");
  ::RegSetValueExW(h, L"InstallLocation", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(location.c_str()),
                   static_cast<DWORD>((location.size() + 1) * 2));
  // A number among the strings: the comparison at the end expects it to be left out of the record.
  DWORD number = 7;
  ::RegSetValueExW(h, L"EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  ::RegCloseKey(h);

  ASSERT_TRUE(writeInstallValue(test, "UpdateBase", "https://updates.example/kr570"));
  auto record = readInstallRecord(test);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, win::wide(test).c_str());
  // Checked only after the key has been deleted, so a failure here leaves nothing in the registry.
  ASSERT_TRUE(record && *record);
  EXPECT_EQ(**record, (InstallRecord{{"InstallLocation", win::narrow(location)},
                                     {"UpdateBase", "https://updates.example/kr570"}}));
}

TEST(HandOver, TheHeldSetupStartsWithItsArgumentsInItsFolder) {
  TempDir dir;
  const std::string setup = dir / kSetupName;
  fs::copy_file(win::wide(kStandIn), win::wide(setup));
  const std::string record = dir / "record";
  setVar("KR570_STANDIN_RECORD", record);
  setVar("KR570_STANDIN", "");

  auto held = Descriptor::openRead(setup);
  ASSERT_TRUE(held) << held.error().text();
  // While it is held, nobody can change, replace or delete it.
  HANDLE writer =
      ::CreateFileW(win::wide(setup).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  // Deleting and renaming both need delete access, so they fail as long as the held handle does
  // not share it.
  EXPECT_FALSE(::DeleteFileW(win::wide(setup).c_str()));
  EXPECT_FALSE(::MoveFileExW(win::wide(setup).c_str(), win::wide(dir / "moved.exe").c_str(), 0));

  // Starts the program while the handle is still held, so the file cannot be exchanged between
  // opening and starting.
  ASSERT_TRUE(
      startDetached(*held, kSetupName, {"/S", "/KR570Restart"}, win::narrow(dir.Path.native())));
  std::string seen = await(win::wide(record));
  // Cleared so that programs started by later tests do not write to this record.
  setVar("KR570_STANDIN_RECORD", "");
  // The first line is the command line. It must begin with the bare file name, without folder or
  // quotes.
  EXPECT_EQ(seen.substr(0, seen.find('\n')), std::string(kSetupName) + " /S /KR570Restart");
  std::string folder = seen.substr(seen.find('\n') + 1);
  folder = folder.substr(0, folder.find('\n'));
  // Compares the folders themselves, since the same one can be spelled in more than one way.
  EXPECT_TRUE(fs::equivalent(win::wide(folder), dir.Path)) << folder;
}

TEST(HandOver, LaunchUpdateVerifiesThenStartsAndDeletesTheManifest) {
  TempDir dir;
  const std::string folder = win::narrow(dir.Path.native());
  fs::copy_file(win::wide(kStandIn), dir.Path / kSetupName);
  std::ofstream(dir.Path / kManifestName) << "{}";
  const std::string record = dir / "record";
  setVar("KR570_STANDIN_RECORD", record);
  std::string verifiedPath;
  // Keeps the path it was given, so the test can show that the staged file was the one presented
  // for checking.
  auto refuse = [&](const SetupFile& f, const std::string&, const std::string&) -> Status {
    verifiedPath = f.Path;
    return fail("not genuine");
  };
  EXPECT_FALSE(launchUpdate(folder, "1.2.3", std::string(64, 'a'), refuse));
  // A refusal must leave the manifest in place.
  EXPECT_TRUE(fs::exists(dir.Path / kManifestName));
  EXPECT_TRUE(fs::equivalent(win::wide(verifiedPath), dir.Path / kSetupName));

  auto accept = [](const SetupFile&, const std::string&, const std::string&) -> Status {
    return {};
  };
  // Uses the same folder again, which works only because the refused launch changed nothing in it.
  ASSERT_TRUE(launchUpdate(folder, "1.2.3", std::string(64, 'a'), accept));
  EXPECT_FALSE(fs::exists(dir.Path / kManifestName));
  std::string seen = await(win::wide(record));
  setVar("KR570_STANDIN_RECORD", "");
  EXPECT_EQ(seen.substr(0, seen.find('\n')), std::string(kSetupName) + " /S /KR570Restart");
}

TEST(Verifier, TheStandInGetsTheVariablesAndOnlyItsAnswerCounts) {
  TempDir dir;
  const std::string record = dir / "record";
  const std::string hash(64, 'c');
  setVar("KR570_STANDIN_RECORD", record);
  setVar("KR570_KEEP", "kept");
  setVar("KR570_SETUP_SHA", "inherited");
  struct Case {
    const char* mode;
    bool genuine;
    const char* error;
  };
  const Case cases[] = {
      {"answer", true, ""},
      {"silent", false, "no signature answer"},  // an exit code of 0 alone proves nothing
      {"garbled", false, "no signature answer"},
      {"fail", false, "exit status 3"},
      {"slow", false, "killed after 500 ms"},
  };
  for (const auto& c : cases) {
    setVar("KR570_STANDIN", c.mode);
    fs::remove(win::wide(record));
    auto start = std::chrono::steady_clock::now();
    auto r = win::runSignatureCheck(kStandIn, "C:\\시험\\setup-1.exe", "1.2.3", hash, 500ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms + testing::kLateBy) << c.mode;
    EXPECT_EQ(r.has_value(), c.genuine) << c.mode;
    if (!r) {
      EXPECT_NE(r.error().text().find(c.error), std::string::npos) << r.error().text();
    }
    std::string seen = readAll(win::wide(record));
    EXPECT_NE(seen.find("-NoProfile -NonInteractive -Command "), std::string::npos) << c.mode;
    EXPECT_NE(seen.find("C:\\시험\\setup-1.exe|1.2.3|" + hash + "|kept\n"), std::string::npos)
        << seen;
  }
  setVar("KR570_STANDIN", "");
  setVar("KR570_STANDIN_RECORD", "");
  EXPECT_FALSE(win::runSignatureCheck("standin.exe", "x", "1.2.3", hash, 500ms));  // relative
}

// Wine's powershell.exe exits with 0 whatever it is asked: the real check must still refuse.
TEST(Verifier, TheSystemCheckRefusesWithoutPowerShellsAnswer) {
  auto interpreter = win::systemPowerShell();
  ASSERT_TRUE(interpreter);
  // Compares only the end of the path, because the Windows folder differs between machines.
  EXPECT_TRUE(interpreter->ends_with("\\WindowsPowerShell\\v1.0\\powershell.exe"));
  auto r = checkSetup("", kStandIn, -1, "1.2.3", std::string(64, 'a'), 15s);
  EXPECT_FALSE(r);
}

TEST(Verifier, TheAnswerAndTheScript) {
  const std::string hash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(win::genuineAnswer("KR570-GENUINE " + hash + "\r\n", hash));
  // Earlier output is allowed, the line end may be missing, and the hash matches in either letter
  // case.
  EXPECT_TRUE(win::genuineAnswer(
      "noise\nKR570-GENUINE 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF",
      hash));
  // The answer must be the last line; text after it makes it void.
  EXPECT_FALSE(win::genuineAnswer("KR570-GENUINE " + hash + "\nlater", hash));
  EXPECT_FALSE(win::genuineAnswer("", hash));
  // An empty expected hash must not match an answer that has none.
  EXPECT_FALSE(win::genuineAnswer("KR570-GENUINE ", ""));
  std::string script = win::signatureScript("ABCD");
  // The signer passed in has to appear as a quoted literal in the script's comparison.
  EXPECT_NE(script.find("$signer -ne 'ABCD'"), std::string::npos);
  EXPECT_NE(script.find("'KR570 Vedad'"), std::string::npos);
}

// Removes the folder and all in it when this goes away.
struct Removed {
  fs::path Path;
  ~Removed() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

// Korean folder names, as on most of this program's PCs: the show is saved, found again at the
// next start, backed up and restored, output.json lands beside it and the update folder is the
// one named. A path that took a Korean name through the ANSI code page would name another
// folder, and these files would not be found there. CTest runs this test once more with a
// Korean Wine user (USER), whose profile folder then has that name.
TEST(KoreanPaths, ShowBackupsOutputAndUpdatesStayInTheNamedFolders) {
  if (const std::string user = env("VEDAD_TEST_KOREAN_USER"); !user.empty()) {
    ASSERT_NE(userConfigDir().find("\\" + user + "\\"), std::string::npos) << userConfigDir();
  }
  const fs::path roaming = win::wide(userConfigDir());
  const fs::path local = win::wide(userCacheDir());
  const fs::path talvik = roaming / "Talvik";
  const fs::path updates = local / "KR570 Vedad" / "Updates";
  if (fs::exists(talvik) || fs::exists(updates.parent_path())) {
    GTEST_SKIP() << "this profile holds a show or an update folder of its own";
  }
  Removed made[] = {{talvik}, {updates.parent_path()}};

  setVar("TALVIK_DATA", "");
  const std::string show = showPath();
  EXPECT_EQ(show, win::narrow((talvik / "show.json").native()));
  {
    auto app = newApp(show);
    auto live = app->lock();
    live->Engine.Master = 55;
    live->Engine.changed();
    test::saveNow(*app, *live);
    EXPECT_EQ(live->Save.Error, "");
    rememberOutput(*live, "COM5", "open");
    EXPECT_EQ(live->Save.Error, "");
  }
  EXPECT_TRUE(fs::exists(talvik / "show.json"));
  EXPECT_TRUE(fs::exists(talvik / "output.json"));

  auto again = newApp(show);  // the start keeps a copy of the file it loaded
  EXPECT_EQ(again->lock()->Engine.Master, 55);
  auto copies = again->Backups.list();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].Valid);
  EXPECT_TRUE(fs::exists(talvik / "backups" / win::wide(copies[0].Name)));
  auto restored = again->Backups.load(copies[0].Name);
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(restored->Master, 55);

  TempDir dir;
  const fs::path data = dir.Path / u8"공연 데이터";
  setVar("TALVIK_DATA", win::narrow(data.native()));
  EXPECT_EQ(showPath(), win::narrow((data / "Talvik" / "show.json").native()));
  {
    auto app = newApp(showPath());
    auto live = app->lock();
    live->Engine.changed();
    test::saveNow(*app, *live);
    EXPECT_EQ(live->Save.Error, "");
  }
  EXPECT_TRUE(fs::exists(data / "Talvik" / "show.json"));
  setVar("TALVIK_DATA", "");

  // An installed copy in the profile: a leftover setup program without its manifest goes.
  fs::create_directories(updates);
  std::ofstream(updates / kSetupName) << "left over";
  const std::wstring key = win::wide(installRecordPath(""));
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_ANY, nullptr, nullptr,
                           nullptr),
            ERROR_FILE_NOT_FOUND)
      << "an installation's record is in this prefix";
  const std::wstring location = (local / "Programs" / "KR570 Vedad").native();
  const std::wstring base = L"https://updates.example/kr570";
  ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"InstallLocation", REG_SZ, location.c_str(),
                    static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
  ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"UpdateBase", REG_SZ, base.c_str(),
                    static_cast<DWORD>((base.size() + 1) * sizeof(wchar_t)));
  std::vector<CheckPlan> started;
  UpdateHost host{.Executable = win::narrow(location + L"\\KR570 Vedad.exe"),
                  .ConfigDir = userConfigDir(),
                  .CacheDir = userCacheDir(),
                  .StartChecks = [&](App&, CheckPlan plan) { started.push_back(plan); }};
  bool handedOver = beginUpdates(*again, host);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  EXPECT_FALSE(handedOver);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Folder, win::narrow(updates.native()));
  EXPECT_FALSE(fs::exists(updates / kSetupName));
}

TEST(Sleep, NeverEndsEarly) {
  for (Duration d : {Duration(1ms), Duration(100us), Duration(40ms)}) {
    auto start = Clock::now();
    sleepAtLeast(d);
    EXPECT_GE(Clock::now() - start, d);
  }
}

// A thread that has slept ends without touching freed memory: what a sleeping thread keeps
// must not outlive the thread's own storage. Each thread frees heap blocks beside it, so a
// write into freed storage shows as a corrupt heap here rather than in a later test.
TEST(Sleep, ThreadsThatSleptEndCleanly) {
  for (int round = 0; round < 50; ++round) {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([] {
        std::vector<std::unique_ptr<std::string>> blocks;
        for (int k = 0; k < 16; ++k) blocks.push_back(std::make_unique<std::string>(64, 'x'));
        sleepAtLeast(Duration(100us));
      });
    }
  }
  SUCCEED();
}

// The fixture command on a definition in a folder with a Korean name: one JSON line per mode
// and 0; a file it cannot read, nothing on the output and 1.
TEST(FixtureCommand, PrintsTheModesOfADefinition) {
  TempDir dir;
  fs::copy_file(std::string(VEDAD_SOURCE_DIR) + "/tests/fixtures/qxf/Botex-DPX-620-III.qxf",
                fs::path(win::wide(dir / "조명.qxf")));
  std::ofstream(fs::path(win::wide(dir / "깨짐.qxf")), std::ios::binary) << "<FixtureDefinition>";
  auto run = [](const std::string& file) {
    win::Launch l;
    l.Program = "Z:" VEDAD_EXE;
    l.Args = {"fixture", file};
    l.Hidden = true;
    l.Capture = true;
    auto done = win::runAndWait(std::move(l), 30s);
    EXPECT_TRUE(done) << (done ? "" : done.error().text());
    std::string out = done ? done->Output : "";
    std::erase(out, '\r');
    return std::pair(done ? done->Status : -1, out);
  };
  EXPECT_EQ(run(dir / "조명.qxf"),
            std::pair(0, std::string(R"({"Name":"DPX 620 III","Address":1,"Layout":"DDDDDD",)"
                                     R"("Group":0,"Maker":"Botex","Model":"DPX 620 III",)"
                                     R"("Mode":"Normal"})"
                                     "\n")));
  EXPECT_EQ(run(dir / "깨짐.qxf"), std::pair(1, std::string()));
  EXPECT_EQ(run(dir / "없음.qxf"), std::pair(1, std::string()));
}

}  // namespace
}  // namespace vedad::platform
