// Stands in for PowerShell and for the setup program: writes what it was started with (command
// line, working folder, the three KR570_SETUP_ variables) to the file KR570_STANDIN_RECORD names,
// then behaves as KR570_STANDIN names: "answer" prints the genuine answer for KR570_SETUP_SHA,
// "garbled" a wrong one, "silent" nothing, "fail" exits 3, "slow" sleeps 30 s.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
  wchar_t buffer[4096];
  DWORD n = ::GetEnvironmentVariableW(name, buffer, 4096);
  return n == 0 || n >= 4096 ? std::wstring() : std::wstring(buffer, n);
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

}  // namespace

int main() {
  std::wstring record = variable(L"KR570_STANDIN_RECORD");
  if (!record.empty()) {
    wchar_t dir[MAX_PATH];
    DWORD n = ::GetCurrentDirectoryW(MAX_PATH, dir);
    std::string text =
        utf8(::GetCommandLineW()) + "\n" + utf8(std::wstring(dir, n)) + "\n" +
        utf8(variable(L"KR570_SETUP_PATH")) + "|" + utf8(variable(L"KR570_SETUP_VERSION")) + "|" +
        utf8(variable(L"KR570_SETUP_SHA")) + "|" + utf8(variable(L"KR570_KEEP")) + "\n";
    std::wstring partial = record + L".part";
    if (FILE* f = ::_wfopen(partial.c_str(), L"wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      ::MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
  std::wstring mode = variable(L"KR570_STANDIN");
  std::string hash = utf8(variable(L"KR570_SETUP_SHA"));
  if (mode == L"answer") std::printf("checking\r\nKR570-GENUINE %s\r\n", hash.c_str());
  if (mode == L"garbled") std::printf("KR570-GENUINE %s0\r\n", hash.c_str());
  if (mode == L"fail") return 3;
  if (mode == L"slow") ::Sleep(30000);
  return 0;
}
