#pragma once
// The application record: all live state, guarded by one lock.
//
// Everything the lock guards lives in Live and is reachable only through App::lock(), so a
// function that needs the lock takes Live& (or one of its parts) and cannot be called without
// holding it. Live holds one record per role: the engine, the dock, the output, the updater,
// the save and the MIDI controllers. The port functions, set once before any task starts, live
// outside.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backups.hpp"
#include "app/file_writer.hpp"
#include "base/error.hpp"
#include "base/guarded.hpp"
#include "base/stop_queue.hpp"
#include "base/task_runner.hpp"
#include "dmx/serial.hpp"
#include "engine/engine.hpp"
#include "platform/audio_input.hpp"
#include "platform/fixture_folders.hpp"
#include "surface/dock_state.hpp"
#include "surface/midi/state.hpp"
#include "surface/panel.hpp"
#include "surface/transport.hpp"

namespace vedad {

// An output opened without the lock: what its start decided under the lock.
struct OpenedOutput {
  SerialPtr Port;
  bool Patched = true;  // OLA: the universe has an output port
};
struct OutputOpening {
  uint64_t Generation = 0;  // of the start; a later start or stop supersedes it
  std::string Mode;
  std::string Label;                           // the output's label once it runs
  int Universe = 0;                            // OLA's, else 0
  std::function<Result<OpenedOutput>()> Open;  // blocks: runs without the lock
};

// The DMX output: the open port, its faults, the remembered choice and the port scan.
struct OutputState {
  explicit OutputState(OutputDevices devices) : Devices(std::move(devices)) {}
  std::string Port;     // label of the open output; empty when none runs
  std::string Mode;     // mode of the open output
  std::string Fault;    // last output fault
  std::string Warning;  // what is wrong while the output runs (OLA: no port)
  int Universe = 0;     // universe of the open OLA output
  // The remembered OLA output comes back by itself once olad answers again: set at start-up
  // and when olad is lost mid-show, cleared by any start or stop.
  bool Rejoin = false;
  // Counts starts and stops: a start that opened its output installs it only when none came
  // in between.
  uint64_t Generation = 0;
  // A start by the output key, waiting to be opened without the lock (startQueued).
  std::optional<OutputOpening> Queued;
  Output Out;                          // the open output
  OutputChoice Last;                   // remembered output
  std::vector<std::string> Available;  // serial ports of the last scan
  // The port scan, the port opener, the QLC+ address and olad, for the output control under
  // the lock; set once.
  const OutputDevices Devices;
};

// What the dashboard shows of the updater.
struct UpdaterState {
  std::string Version;  // installed version; empty when not installed or headless
  std::string Status;   // updater status text
  bool NeedsURL = false;
};

// Where the show is saved and how the last save went.
struct SaveState {
  explicit SaveState(std::string path) : Path(std::move(path)) {}
  // Full path of show.json; empty means the show file (and output.json) must not be written.
  const std::string Path;
  std::string Error;  // last problem with the show file or the output store
};

// The audio input the music tempo listens to, and what the listening task reports.
struct ListenState {
  std::string Device;   // empty: the system's default input
  bool Stereo = true;   // the mix of the first two channels (a mono device stays mono)
  bool Locked = false;  // the tempo stays, the beats follow the music
  double Scale = 1;     // an octave fix (2 or 0.5) the task has yet to pass to the tracker
  uint64_t Choice = 0;  // counts changes of the input, so the task opens it again
  bool Scan = false;    // the dialog asked for the list again
  bool Listening = false;
  std::string Fault;                          // why nothing is heard
  std::vector<platform::AudioDevice> Inputs;  // the last list
};

struct Live {
  explicit Live(std::string showPath, OutputDevices outputDevices = {})
      : Output(std::move(outputDevices)), Save(std::move(showPath)) {}

  vedad::Engine Engine;
  DockState Dock;
  OutputState Output;
  UpdaterState Updater;
  SaveState Save;
  BackupQueue Backups;
  MidiState Midi;
  // Settings files to write, handed to App::Files once the lock is let go.
  std::vector<FileWrite> Writes;

  // The parts the dock's panel reads, so every panel(live) sees the same view.
  operator PanelView();
  ListenState Listen;
};

// The devices the record reaches through functions, so tests can replace them.
struct Ports {
  ScanPorts Scan;  // lists serial ports: without the lock in the watcher, under it in a start
  OpenUSB Open;    // opens a port for DMX
  std::shared_ptr<platform::HidDevices> Hid;  // the dock and the pad; none when null
  std::string Qlc = kQLCAddress;              // where the QLC+ bridge connects
  OlaDevices Ola = olaDevices();              // olad: opening the stream, the patch check
  Pause DockPause = {};                       // how the dock protocol waits; empty sleeps
  // The name a remembered port is listed under now (an older name of the same adapter may
  // have been stored); empty keeps it as stored
  std::function<std::string(const std::string&)> Lasting = {};
  LocalClock LocalNow = {};  // names the show's backups; empty reads the clock
  // Where the patch dialog's library looks for QLC+ fixture definitions.
  std::vector<std::string> FixtureFolders = platform::fixtureFolders();
};

class App {
 public:
  // backups: the backup folder; protectedStart: the show file was unusable at start.
  App(std::string path, Ports ports, std::string backups = {}, bool protectedStart = false);
  // Writes the settings still queued in the record.
  ~App();

  using Lock = Guarded<Live>::Lock;
  Lock lock() { return state_.lock(); }
  // The frame clock's claim: served before every request and task waiting for the lock, so a
  // tick waits for the current holder only.
  Lock lockForTick() { return state_.lockFirst(); }

  // The dock lock, held by whoever sends a sequence of dock reports. The order is the dock lock
  // first, then the application lock: taking it while this thread holds the application lock
  // ends the program, since the other order deadlocks against the display.
  std::unique_lock<std::mutex> lockDock();

  const vedad::ScanPorts ScanPorts;
  const vedad::OpenUSB OpenUSB;
  // The patch check and reconnection of the OLA watcher, which run without the lock.
  const OlaDevices Ola;
  StopQueue Quit;
  // The dock's write path (sendDock, dockPath): not guarded by the App lock.
  HidTransport Hid;
  // The backup folder on disk, used outside the lock.
  BackupFolder Backups;
  // QLC+'s fixture library folders, read outside the lock.
  const std::vector<std::string> FixtureFolders;
  // Writes show.json and the settings beside it, outside the lock.
  FileWriter Files;

 private:
  Guarded<Live> state_;

 public:
  // Outputs opened for the output key, outside the lock. Declared after the record, so it
  // ends first.
  TaskRunner Background;
};

inline constexpr const char* kLoadMessage =
    "저장 파일을 읽을 수 없습니다. 예시로 시작합니다. 기존 파일 보호를 위해 저장을 중단했습니다.";

// Creates the record and loads the show from path (an unusable file protects itself: the
// example show runs and nothing is written in this run). Never fails.
std::unique_ptr<App> newApp(const std::string& path, Ports ports = {});

// The text to write when the show has unsaved changes and may be saved; the show counts as
// saved from here on, until savedAs says the write failed.
std::optional<std::string> takeSave(Live& live);
// Records how a write of the show went: a failure is shown and retried at the next save point.
void savedAs(Live& live, const Status& written);

// Queues a settings file for writing without the lock; a newer text for the same file replaces
// one still queued.
void queueWrite(Live& live, FileKind kind, std::string path, std::string text);
// Records how a write went, each kind where the operator sees it.
void fileWritten(Live& live, const FileWritten& written);
// The frame clock's and the last save's hand-over: offers what the record queued (taken under
// the lock) to the writer.
void offerWrites(App& app, std::vector<FileWrite> writes);

}  // namespace vedad
