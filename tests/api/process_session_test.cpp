// The real Windows program at the end of the user's session and right after a quit, and the key
// command's twin without a console.
// Holds the fixed port, so these run one at a time.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <boost/json.hpp>

#include "platform/windows/win.hpp"
#include "support.hpp"

namespace vedad::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The program, started headless on its own data folder.
class Program {
 public:
  explicit Program(const std::string& data) {
    ::SetEnvironmentVariableW(L"TALVIK_DATA", platform::win::wide(data).c_str());
    const std::wstring exe = L"Z:" + platform::win::wide(VEDAD_EXE);
    std::wstring line = L"\"" + exe + L"\" --headless";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &start, &info_)) {
      info_ = {};
    }
  }
  ~Program() {
    if (info_.hProcess == nullptr) return;
    if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(info_.hProcess, 99);
      ::WaitForSingleObject(info_.hProcess, INFINITE);
    }
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Serves the dashboard (within 60 s, Wine starts slowly on a busy machine).
  bool ready() {
    for (int i = 0; i < 600; ++i) {
      if (info_.hProcess == nullptr || ended(0)) return false;
      if (call(kPort, "GET", "/state", pageHeaders()).status == 200) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  bool ended(DWORD ms) { return ::WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0; }
  // The exit code once it ended within 60 s; -1 otherwise.
  long exitCode() {
    DWORD code = 0;
    if (!ended(60000) || !::GetExitCodeProcess(info_.hProcess, &code)) return -1;
    return static_cast<long>(code);
  }
  // Its top-level window, the one the system tells of the session's end.
  HWND window() const {
    struct Search {
      DWORD Id;
      HWND Found = nullptr;
    } search{info_.dwProcessId};
    ::EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD owner = 0;
          ::GetWindowThreadProcessId(w, &owner);
          if (owner != s->Id) return TRUE;
          s->Found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
  }

 private:
  PROCESS_INFORMATION info_{};
};

boost::json::value savedShow(const TempDir& data) {
  std::ifstream in(fs::path(data.path()) / "Talvik" / "show.json", std::ios::binary);
  std::error_code ec;
  return boost::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), ec);
}

// A program that uses USER32 gets no console event at sign-out or shutdown: the system asks its
// top-level windows. A session's end that is called off changes nothing; one that happens ends
// the program the way a quit does, with the change saved.
TEST(ProcessSessionEnd, SignOutAndShutdownSaveAndEnd) {
  for (LPARAM how : {static_cast<LPARAM>(ENDSESSION_LOGOFF), static_cast<LPARAM>(0)}) {
    SCOPED_TRACE(how == 0 ? "shutdown" : "sign-out");
    TempDir data;
    Program program(data.path());
    ASSERT_TRUE(program.ready());
    changeMaster(kPort, 41);
    HWND window = nullptr;
    for (int i = 0; i < 100 && window == nullptr; ++i) {
      window = program.window();
      if (window == nullptr) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(window, nullptr) << "no top-level window to tell of the session's end";

    DWORD_PTR agreed = 0;
    ASSERT_NE(::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, how, SMTO_BLOCK, 10000, &agreed),
              0);
    EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
    // Called off (another program refused): it keeps running.
    DWORD_PTR ignored = 0;
    ASSERT_NE(::SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, how, SMTO_BLOCK, 10000, &ignored),
              0);
    EXPECT_EQ(call(kPort, "GET", "/state", pageHeaders()).status, 200);
    // Sent without waiting: the window holds the system's call until the program has ended.
    ASSERT_TRUE(::SendNotifyMessageW(window, WM_ENDSESSION, TRUE, how));
    EXPECT_EQ(program.exitCode(), 0);
    auto saved = savedShow(data);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.at("Master"), 41);
  }
}

// A start right after a quit serves, even with the dashboard's connections just closed; a
// start while a copy runs ends at once and leaves that copy serving.
TEST(ProcessRestart, AStartRightAfterAQuitServes) {
  TempDir data;
  {
    Program first(data.path());
    ASSERT_TRUE(first.ready());
    {
      Program second(data.path());
      EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_EQ(call(kPort, "GET", "/state", pageHeaders()).status, 200);
    EXPECT_EQ(post(kPort, R"({"Op":"quit"})").status, 200);
    EXPECT_EQ(first.exitCode(), 0);
  }
  Program next(data.path());
  EXPECT_TRUE(next.ready());
  EXPECT_EQ(post(kPort, R"({"Op":"quit"})").status, 200);
  EXPECT_EQ(next.exitCode(), 0);
}

// The Subsystem field of a program's PE optional header.
int subsystemOf(const std::string& exe) {
  std::ifstream in(fs::path(exe), std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  auto at = [&](std::size_t offset, std::size_t size) {
    unsigned value = 0;
    for (std::size_t i = 0; i < size && offset + i < bytes.size(); ++i) {
      value |= static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    }
    return value;
  };
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return -1;
  const std::size_t pe = at(0x3c, 4);
  if (pe + 4 + 20 + 70 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return -1;
  }
  // After the signature come the 20-byte file header and the optional header, whose Subsystem
  // sits at the same place in PE32 and PE32+.
  return static_cast<int>(at(pe + 4 + 20 + 68, 2));
}

// Runs the key command's twin with the arguments and returns its exit code (-1: it did not end
// within 60 s).
long runTwin(const std::wstring& arguments) {
  const std::wstring exe = L"Z:" + platform::win::wide(VEDAD_KEY_EXE);
  std::wstring line = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &start, &info)) {
    return -2;
  }
  DWORD code = 0;
  const bool ended = ::WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(info.hProcess, &code);
  if (!ended) ::TerminateProcess(info.hProcess, 99);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return ended ? static_cast<long>(code) : -1;
}

// Other button software starts the twin on every press: a GUI program, so the system opens no
// console window for it, with the key command's arguments and exit codes. The program stays a
// console program.
TEST(ProcessKeyTwin, AGuiProgramThatFiresTheKeyCommand) {
  EXPECT_EQ(subsystemOf("Z:" VEDAD_EXE), IMAGE_SUBSYSTEM_WINDOWS_CUI);
  EXPECT_EQ(subsystemOf("Z:" VEDAD_KEY_EXE), IMAGE_SUBSYSTEM_WINDOWS_GUI);

  EXPECT_EQ(runTwin(L"key black"), 1) << "no instance runs";
  TempDir data;
  Program program(data.path());
  ASSERT_TRUE(program.ready());
  EXPECT_EQ(stateOf(call(kPort, "GET", "/state", pageHeaders())).at("Black"), false);
  EXPECT_EQ(runTwin(L"key black"), 0);
  EXPECT_EQ(stateOf(call(kPort, "GET", "/state", pageHeaders())).at("Black"), true);
  EXPECT_EQ(runTwin(L"key no-such-action"), 1) << "refused by the instance";
  // Anything but the key command does nothing: the twin never starts an instance.
  EXPECT_EQ(runTwin(L"black"), 2);
  EXPECT_EQ(runTwin(L"key"), 2);
  EXPECT_EQ(post(kPort, R"({"Op":"quit"})").status, 200);
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace vedad::test
#endif
