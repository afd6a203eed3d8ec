#pragma once
// The application record: all live state, guarded by one lock.
//
// Everything the lock guards lives in Live and is reachable only through App::lock(), so a
// function that needs the lock takes Live& and cannot be called without holding it. The few
// fields set once before any task starts (the show path and the port functions) live outside.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "base/stop_queue.hpp"
#include "dmx/serial.hpp"
#include "engine/engine.hpp"
#include "surface/face.hpp"
#include "surface/input.hpp"
#include "surface/transport.hpp"

namespace vedad {

inline constexpr int kTabs = 8;

struct Live {
  explicit Live(std::string showPath, OutputDevices outputDevices = {})
      : devices(std::move(outputDevices)), path(std::move(showPath)) {}

  std::string version;       // installed version; empty when not installed or headless
  std::string updateStatus;  // updater status text
  bool needsUpdateURL = false;
  int tab = 3;                         // the dock's current tab
  std::array<int, kTabs> page{};       // current page of each tab
  int cursor = 0;                      // cue list cursor
  int lastCue = 0;                     // number of the cue last run; 0 none
  int activePreset = 0;                // number of the preset last recalled; 0 none
  outputChoice lastOutput;             // remembered output
  std::vector<std::string> available;  // serial ports of the last scan
  std::array<Tempo, kMaxGroups> groupTempos{};
  Tempo tempo = Tempo::standard();    // the rig's tempo
  uint64_t artID = 1;                 // key-art generation
  std::optional<vedad::artwork> art;  // prepared key pictures; none until the first upload
  vedad::Engine Engine;
  vedad::Input Input;
  std::string Port;       // label of the open output; empty when none runs
  std::string Mode;       // mode of the open output
  std::string Fault;      // last output fault
  std::string SaveError;  // last problem with the show file or the output store
  uint64_t Rev = 1;       // revision of the show as the dashboard sees it
  output out;             // the open output
  // The port scan, the port opener and the QLC+ address, for the output control under the
  // lock; set once.
  const OutputDevices devices;
  // Full path of show.json; empty means the show file (and output.json) must not be written.
  const std::string path;
  bool dirty = false;  // changes not yet saved
  bool awake = false;  // the dock was woken and shows our pictures

  // A change the dashboard must reload and show.json must receive.
  void changed() {
    ++Rev;
    dirty = true;
  }
};

// The devices the record reaches through functions, so tests can replace them.
struct Ports {
  ScanPorts scan;  // lists serial ports: without the lock in the watcher, under it in a start
  OpenUSB open;    // opens a port for DMX
  std::shared_ptr<platform::HidDevices> hid;  // the dock and the pad; none when null
  std::string qlc = kQLCAddress;              // where the QLC+ bridge connects
};

class App {
 public:
  App(std::string path, Ports ports);

  using Lock = Guarded<Live>::Lock;
  Lock lock() { return state_.lock(); }

  // The dock lock, held by whoever sends a sequence of dock reports. The order is the dock lock
  // first, then the application lock: taking it while this thread holds the application lock
  // ends the program, since the other order deadlocks against the display.
  std::unique_lock<std::mutex> lockDock();

  const ScanPorts scanPorts;
  const OpenUSB openUSB;
  StopQueue quit;
  // The dock's write path (sendDock, dockPath): not guarded by the App lock.
  HidTransport hid;

 private:
  Guarded<Live> state_;
};

inline constexpr const char* kLoadMessage =
    "저장 파일을 읽을 수 없습니다. 예시로 시작합니다. 기존 파일 보호를 위해 저장을 중단했습니다.";

// Creates the record and loads the show from path (an unusable file protects itself: the
// example show runs and nothing is written in this run). Never fails.
std::unique_ptr<App> newApp(const std::string& path, Ports ports = {});

// Writes the show when it has unsaved changes and may be saved; the outcome is left in
// SaveError and dirty.
void save(Live& live);

// Fresh playheads, all showing the given scene, with their phase starting at now.
void resetPlayheads(Engine& engine, Instant now);

}  // namespace vedad
