#pragma once
// The paired phones and tablets, kept in a file with owner-only access beside output.json: per
// device its name, its secret, the highest counter it has signed with, and when it was paired
// and last seen. A request is admitted only when it is signed with a paired device's secret
// and a counter above every earlier one.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace vedad {

struct Device {
  std::string Id;
  std::string Name;
  std::string Secret;
  uint64_t Counter = 0;  // the highest counter admitted
  int64_t Paired = 0;    // seconds since 1970
  int64_t Seen = 0;
};

// The signature headers of one request.
struct Signed {
  std::string_view Device, Counter, Mac;
};

// What a request signs.
struct SignedRequest {
  std::string_view Method, Target, Body;
};

// A counter as the phone sends it: decimal digits, 1 to 2^53 (what its page counts exactly).
std::optional<uint64_t> counterOf(std::string_view text);

class DeviceStore {
 public:
  // path empty keeps the devices in memory only.
  explicit DeviceStore(std::string path);

  // Reads the file once at start-up; an unusable file is an error and leaves no device.
  Status load();
  std::vector<Device> list() const;
  Status add(Device device);
  // Whether there was such a device.
  Result<bool> remove(std::string_view id);

  // The name of the device whose signature this is, with its counter recorded; nothing when
  // refused. persist writes the new counter before the request is carried out (a change);
  // otherwise it is written at most every few seconds (a read).
  std::optional<std::string> admit(const Signed& sig, const SignedRequest& request, bool persist);

  // Writes counters not yet on disk.
  Status flush();
  // How many devices signed a request within the last seconds.
  int activeWithin(std::chrono::seconds window) const;

 private:
  Status writeLocked();

  const std::string path_;
  mutable std::mutex mutex_;
  std::vector<Device> devices_;
  std::vector<std::chrono::steady_clock::time_point> lastRequest_;  // beside devices_
  bool dirty_ = false;
  std::chrono::steady_clock::time_point written_{};
};

}  // namespace vedad
