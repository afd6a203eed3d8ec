#pragma once
// A HID layer for tests: interfaces are plugged and unplugged by the test, input reports are
// injected, and every output report written is recorded in order. Chosen writes can be made to
// fail or to come up short.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/hid.hpp"

namespace vedad::platform {

class FakeHid : public HidDevices {
 public:
  enum class Outcome { written, failed, shortened };
  struct Write {
    std::string path;
    std::vector<uint8_t> bytes;  // as written: report-ID byte first
    Outcome outcome = Outcome::written;
  };
  // What a chosen write does instead of succeeding.
  struct Fault {
    Outcome outcome = Outcome::failed;  // failed or shortened
    std::string error = "write failed";
  };
  // Decides the fate of write attempt number `attempt` (0-based, over all paths).
  using WriteRule =
      std::function<std::optional<Fault>(std::size_t attempt, std::span<const uint8_t> bytes)>;

  // Adds a present interface at the end of the list; path defaults to id. Plugging a path
  // again after unplug is a new device: readers of the old one stay failed.
  void plug(const std::string& id, std::string path = {});
  // Removes the interface: pending and later reads of its readers fail, writes fail to open.
  void unplug(const std::string& path);
  // An input report arriving on path (report-ID byte first, as read returns it).
  void inject(const std::string& path, std::vector<uint8_t> report);

  // The listing fails with code until cleared with nullopt.
  void failList(std::optional<uint32_t> code);
  // Opening path for reading fails with error until cleared with nullopt.
  void failOpen(const std::string& path, std::optional<std::string> error);
  // Write attempt number `attempt` fails (or comes up short: 512 bytes reported).
  void failWrite(std::size_t attempt, Fault fault);
  void failWrite(std::size_t attempt) { failWrite(attempt, Fault{}); }
  // A rule consulted for every write attempt not chosen by failWrite.
  void failWritesWhen(WriteRule rule);

  // Every write attempt so far, in order, with its outcome.
  std::vector<Write> writes() const;
  // The reports (report-ID byte dropped) of the successful writes, in order.
  std::vector<std::vector<uint8_t>> reports() const;
  void clearWrites();
  // Readers open on path now.
  int readers(const std::string& path) const;
  // Waits until `count` readers are open on path; false after the time-out.
  bool waitReaders(const std::string& path, int count,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  std::expected<std::vector<HidInterface>, uint32_t> list() override;
  Result<std::unique_ptr<HidReader>> openRead(const std::string& path) override;
  Result<std::size_t> write(const std::string& path, std::span<const uint8_t> report) override;

 private:
  class Reader;
  struct Device {
    std::string id;
    std::string path;
    int generation = 0;
    bool present = false;
    std::vector<std::vector<uint8_t>> queue;
  };
  Device* find(const std::string& path);
  const Device* find(const std::string& path) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Device> devices_;  // in plug order; unplugged ones stay, marked absent
  std::optional<uint32_t> listFailure_;
  std::map<std::string, std::string> openFailures_;
  std::map<std::size_t, Fault> chosen_;
  WriteRule rule_;
  std::vector<Write> writes_;
  std::map<std::string, int> readers_;
};

}  // namespace vedad::platform
