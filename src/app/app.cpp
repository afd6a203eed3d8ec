/*
 * Builds the running application from its saved files and carries later changes back towards the
 * disk. newApp reads and checks the show first, constructs the App, then fills the locked Live
 * state with the show and the output, MIDI and music settings. After that, takeSave hands out the
 * show's text when it has changed, while queueWrite collects file texts in Live. offerWrites
 * passes such writes on to the App's file writer, and fileWritten takes each outcome back into
 * Live, where a failure becomes an error message.
 */
#include "app/app.hpp"

#include "app/midi_store.hpp"
#include "app/music.hpp"
#include "app/output_control.hpp"
#include "app/output_store.hpp"
#include "engine/resets.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"

#include <cstdlib>
#include "show/show_json.hpp"
#include "show/validate.hpp"

namespace vedad {

// Members are initialised in the order the class declares them, and state_ is built from ScanPorts
// and OpenUSB, so those two must be declared before it. Ola is copied here because the same port
// is moved into OutputDevices further down.
App::App(std::string path, Ports ports, std::string backups, bool protectedStart)
    : ScanPorts(std::move(ports.Scan)),
      OpenUSB(std::move(ports.Open)),
      Ola(ports.Ola),
      Hid(ports.Hid ? std::move(ports.Hid) : platform::noHidDevices(), std::move(ports.DockPause)),
      Backups(std::move(backups), protectedStart, std::move(ports.LocalNow)),
      FixtureFolders(std::move(ports.FixtureFolders)),
      state_(std::move(path),
             OutputDevices{ScanPorts, OpenUSB, std::move(ports.Qlc), std::move(ports.Ola)}) {}

App::~App() {
  // Hands over what is still queued when the App ends. The lock is a temporary, so it is held
  // until the whole statement is done.
  offerWrites(*this, std::exchange(lock()->Writes, {}));
}

// The dock lock comes before the application lock. Two threads taking them in opposite orders
// could wait for each other forever, so the wrong order stops the program at once, even when
// nobody is waiting.
std::unique_lock<std::mutex> App::lockDock() {
  if (state_.heldHere()) {
    platform::logLine("lock order: the dock lock was taken under the application lock");
    std::abort();
  }
  return std::unique_lock(Hid.dockLock_);
}

namespace {

struct Loaded {
  Show Value;
  std::string Text;  // the file as it was read
};

// The saved show at path: nothing when there is no file, an error when it cannot be used.
Result<std::optional<Loaded>> loadShow(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<Loaded>{};
  auto show = showFromText(**text);
  if (!show) return std::unexpected(show.error());
  if (auto r = validate(*show); !r) return std::unexpected(r.error());
  return std::optional<Loaded>(Loaded{std::move(*show), std::move(**text)});
}

}  // namespace

std::unique_ptr<App> newApp(const std::string& path, Ports ports) {
  Show show = defaults();
  std::string usable = path;
  std::string loadError;
  std::string loadedText;
  if (!path.empty()) {
    auto loaded = loadShow(path);
    if (!loaded) {
      loadError = kLoadMessage;
      // With an empty path takeSave returns nothing, so the defaults shown instead do not
      // overwrite the file that failed to load. A file that is merely absent keeps its path, and
      // the first save can create it.
      usable.clear();
    } else if (*loaded) {
      show = std::move((*loaded)->Value);
      loadedText = std::move((*loaded)->Text);
    }
  }
  // Taken out before ports is moved into the App.
  auto lasting = std::move(ports.Lasting);
  std::string backups;
  if (!path.empty()) {
    backups = platform::utf8FromPath(platform::pathFromUtf8(path).parent_path() / "backups");
  }
  auto app = std::make_unique<App>(usable, std::move(ports), backups, !loadError.empty());
  // Before the first save can replace it, and before any task runs, so no lock is needed.
  if (!loadedText.empty()) app->Backups.keepLoaded(loadedText);
  // The port scan blocks, so it runs before the lock is taken.
  std::vector<std::string> available;
  if (app->ScanPorts) available = app->ScanPorts();
  auto live = app->lock();
  static_cast<Show&>(live->Engine) = std::move(show);
  live->Save.Error = loadError;
  live->Output.Available = std::move(available);
  loadOutput(*live);
  loadMidi(*live);
  loadMusic(*live);
  // Stored again under the lasting name, which finds the adapter in any socket from now on.
  if (const OutputChoice last = live->Output.Last; lasting && !last.Port.empty()) {
    if (std::string now = lasting(last.Port); now != last.Port)
      rememberOutput(*live, now, last.Mode);
  }
  const Instant now = Clock::now();
  resetPlayheads(live->Engine, now);
  live->Backups.LastTimed = now;
  return app;
}

Live::operator PanelView() {
  return {Engine, Dock, outputKey(*this), Output.Last};
}

// The show is marked saved before its text reaches the disk, so the write need not hold the lock.
// If it fails, savedAs sets Dirty again and the next call returns a new text.
std::optional<std::string> takeSave(Live& live) {
  if (!live.Engine.Dirty || live.Save.Path.empty()) return std::nullopt;
  std::string text = showFileText(live.Engine);
  markSaved(live.Engine);
  live.Backups.Changed = true;
  return text;
}

void savedAs(Live& live, const Status& written) {
  if (!written) {
    live.Save.Error = written.error().text();
    live.Engine.Dirty = true;
    return;
  }
  // Dirty is left alone here, since an edit may have come after the text was taken.
  live.Save.Error.clear();
}

void queueWrite(Live& live, FileKind kind, std::string path, std::string text) {
  // At most one write waits for each path: a newer text replaces the waiting one and keeps its
  // place in the queue.
  for (FileWrite& w : live.Writes) {
    if (w.Path == path) {
      w.Text = std::move(text);
      return;
    }
  }
  live.Writes.push_back({kind, std::move(path), std::move(text)});
}

void fileWritten(Live& live, const FileWritten& written) {
  if (written.Kind == FileKind::show) {
    savedAs(live, written.Outcome);
    return;
  }
  if (written.Outcome) return;
  const std::string cause = written.Outcome.error().text();
  switch (written.Kind) {
    case FileKind::output:
      live.Save.Error = "DMX 포트 저장 실패 · " + cause;
      // The same choice is written again when it is made next.
      live.Output.Last = {};
      break;
    case FileKind::music:
      live.Save.Error = "음악 입력 저장 실패 · " + cause;
      break;
    case FileKind::midi:
      live.Midi.Error = "MIDI 설정 저장 실패 · " + cause;
      break;
    case FileKind::show:
      break;
  }
}

void offerWrites(App& app, std::vector<FileWrite> writes) {
  for (FileWrite& w : writes) app.Files.offer(std::move(w));
}

}  // namespace vedad
