#pragma once
// An application record whose port scan and port opener the test controls.
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/app.hpp"
#include "base/error.hpp"
#include "dmx/fake_serial.hpp"
#include "support/temp_dir.hpp"

namespace vedad::testing {

struct Devices {
  std::mutex m;
  std::vector<std::string> ports;             // what a scan finds
  std::deque<std::vector<std::string>> next;  // lists for the scans to come, then ports again
  std::vector<std::pair<std::string, std::string>> opened;  // (port, mode) of every open
  std::optional<std::string> openError;
  std::shared_ptr<FakeSerial> port = std::make_shared<FakeSerial>();
  // olad: the universes opened, whether they have a port, and a refusal.
  std::vector<int> olaOpened;
  bool olaPatched = true;
  std::optional<std::string> olaError;

  Ports make(std::string qlc = kQLCAddress) {
    Ports p;
    p.Scan = [this] {
      std::lock_guard l(m);
      if (next.empty()) return ports;
      auto list = next.front();
      next.pop_front();
      return list;
    };
    p.Open = [this](const std::string& name, const std::string& mode) -> Result<SerialPtr> {
      std::lock_guard l(m);
      opened.emplace_back(name, mode);
      if (openError) return fail(*openError);
      return port;
    };
    p.Qlc = std::move(qlc);
    p.Ola.Open = [this](int universe) -> Result<OlaOpened> {
      std::lock_guard l(m);
      olaOpened.push_back(universe);
      if (olaError) return fail(*olaError);
      return OlaOpened{port, olaPatched};
    };
    p.Ola.Patched = [this](int) -> Result<bool> {
      std::lock_guard l(m);
      if (olaError) return fail(*olaError);
      return olaPatched;
    };
    return p;
  }
};

// A fresh data folder for one test.
class DataDir {
 public:
  DataDir() : dir_(folder_.path()) {}
  std::string show() const { return (dir_ / "show.json").string(); }
  std::string output() const { return (dir_ / "output.json").string(); }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::optional<std::string> get(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path path() const { return dir_; }

 private:
  test::TempDir folder_{"vedad-out-"};
  std::filesystem::path dir_;
};

}  // namespace vedad::testing
