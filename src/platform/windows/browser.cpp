/*
 * Opens an address in a browser as a detached process. It looks for Edge and then Chrome under
 * each of three base folders in turn and starts the first one it finds with --app. When neither is
 * installed there, the address goes to the system's URL handler through rundll32.
 */
#include "platform/browser.hpp"

#include "platform/env.hpp"
#include "platform/windows/process_win.hpp"

namespace vedad::platform {

// The browser outlives this program and inherits nothing of it (no listener, no connection).
Status launch(const std::string& address) {
  for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}) {
    auto base = getEnv(variable);
    if (!base || !win::absolutePath(*base)) continue;
    for (const char* relative : {"\\Microsoft\\Edge\\Application\\msedge.exe",
                                 "\\Google\\Chrome\\Application\\chrome.exe"}) {
      std::string path = *base + relative;
      DWORD attributes = ::GetFileAttributesW(win::wide(path).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        continue;
      auto started = win::start({.Program = path, .Args = {"--app=" + address}, .Detached = true});
      // A browser that is present but does not start ends the search with an error; the default
      // browser is used only when no candidate file exists.
      if (!started) return fail("브라우저 실행 실패: " + path, started.error());
      return {};
    }
  }
  // The user's default browser.
  auto system = win::systemFolder();
  if (!system) return fail("브라우저 실행 실패", system.error());
  std::string rundll = win::narrow(*system) + "\\rundll32.exe";
  auto started = win::start(
      {.Program = rundll, .Args = {"url.dll,FileProtocolHandler", address}, .Detached = true});
  if (!started) return fail("브라우저 실행 실패: " + rundll, started.error());
  return {};
}

}  // namespace vedad::platform
