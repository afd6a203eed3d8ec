/*
 * Keeps the list of paired devices and decides whether a signed request comes from one of them.
 * load fills the list from a JSON file, add and remove change it and save it at once, and admit
 * checks a request's MAC and counter. devices_ and lastRequest_ match index for index, so both
 * change together under mutex_. With an empty path the list lives in memory only. Counters of
 * admitted requests may wait in memory, marked by dirty_, until a later save or flush.
 */
#include "remote/devices.hpp"

#include <algorithm>
#include <charconv>

#include <boost/json.hpp>

#include "base/json.hpp"
#include "platform/files.hpp"
#include "remote/signature.hpp"

namespace vedad {
namespace {

// Up to 2^53 a double holds every integer exactly.
constexpr uint64_t kLargestCounter = uint64_t{1} << 53;
constexpr auto kReadWriteEvery = std::chrono::seconds(5);

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Takes one spelling per number: 1 to 16 digits, no sign, no leading zero. "42" gives 42, while
// "042", "0", "42x" and "9007199254740993", one above the limit, give nothing.
std::optional<uint64_t> counterOf(std::string_view text) {
  if (text.empty() || text.size() > 16 || text.front() == '0') return std::nullopt;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size() || n > kLargestCounter) {
    return std::nullopt;
  }
  return n;
}

DeviceStore::DeviceStore(std::string path) : path_(std::move(path)) {}

Status DeviceStore::load() {
  if (path_.empty()) return {};
  auto text = platform::readFile(path_);
  if (!text) return std::unexpected(text.error());
  if (!*text) return {};
  boost::system::error_code ec;
  boost::json::value doc = boost::json::parse(**text, ec);
  if (ec || !doc.is_object()) return fail("기기 파일을 읽을 수 없습니다");
  const boost::json::value* list = doc.as_object().if_contains("Devices");
  if (list == nullptr || !list->is_array()) return fail("기기 파일을 읽을 수 없습니다");
  // Filled aside and moved in only after every entry has passed, so one bad entry fails the load
  // and leaves the current list as it was.
  std::vector<Device> devices;
  for (const boost::json::value& v : list->as_array()) {
    const auto* o = v.if_object();
    if (o == nullptr) return fail("기기 파일을 읽을 수 없습니다");
    Device d;
    auto text = [&](const char* key, std::string& out) {
      const auto* f = o->if_contains(key);
      if (f == nullptr || !f->is_string()) return false;
      out = std::string(f->as_string());
      return true;
    };
    auto number = [&](const char* key, auto& out) {
      const auto* f = o->if_contains(key);
      if (f == nullptr) return false;
      boost::system::error_code ec;
      auto n = f->to_number<std::remove_reference_t<decltype(out)>>(ec);
      if (ec) return false;
      out = n;
      return true;
    };
    if (!text("Id", d.Id) || !text("Name", d.Name) || !text("Secret", d.Secret) ||
        !number("Counter", d.Counter) || !number("Paired", d.Paired) || !number("Seen", d.Seen) ||
        d.Id.empty() || d.Secret.size() < 32) {
      return fail("기기 파일을 읽을 수 없습니다");
    }
    devices.push_back(std::move(d));
  }
  std::lock_guard lock(mutex_);
  devices_ = std::move(devices);
  // A default time point means no request since the load; activeWithin skips it.
  lastRequest_.assign(devices_.size(), {});
  return {};
}

std::vector<Device> DeviceStore::list() const {
  std::lock_guard lock(mutex_);
  return devices_;
}

// The caller holds mutex_. When the write fails, dirty_ and written_ keep their values, so a
// pending change stays pending for the next flush.
Status DeviceStore::writeLocked() {
  if (path_.empty()) {
    dirty_ = false;
    return {};
  }
  boost::json::array list;
  for (const Device& d : devices_) {
    boost::json::object o;
    o["Id"] = d.Id;
    o["Name"] = d.Name;
    o["Secret"] = d.Secret;
    o["Counter"] = d.Counter;
    o["Paired"] = d.Paired;
    o["Seen"] = d.Seen;
    list.push_back(std::move(o));
  }
  boost::json::object doc;
  doc["Devices"] = std::move(list);
  if (auto r = platform::writeFileAtomic(path_, json::encode(doc)); !r) {
    return fail("기기 파일 저장 실패", r.error());
  }
  dirty_ = false;
  written_ = std::chrono::steady_clock::now();
  return {};
}

Status DeviceStore::add(Device device) {
  std::lock_guard lock(mutex_);
  device.Paired = device.Seen = nowSeconds();
  devices_.push_back(std::move(device));
  lastRequest_.push_back(std::chrono::steady_clock::now());
  // A device that could not be saved is taken out again, so it cannot be admitted now and then be
  // gone after a restart.
  if (auto r = writeLocked(); !r) {
    devices_.pop_back();
    lastRequest_.pop_back();
    return r;
  }
  return {};
}

Result<bool> DeviceStore::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it =
      std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.Id == id; });
  if (it == devices_.end()) return false;
  // Copies for the way back: if saving fails, both entries return to the same index and the two
  // lists still match.
  const Device kept = *it;
  const auto at = static_cast<std::size_t>(it - devices_.begin());
  const auto seen = lastRequest_[at];
  devices_.erase(it);
  lastRequest_.erase(lastRequest_.begin() + static_cast<std::ptrdiff_t>(at));
  if (auto r = writeLocked(); !r) {
    devices_.insert(devices_.begin() + static_cast<std::ptrdiff_t>(at), kept);
    lastRequest_.insert(lastRequest_.begin() + static_cast<std::ptrdiff_t>(at), seen);
    return std::unexpected(r.error());
  }
  return true;
}

// Gives the device's name when the request is admitted and nothing for every refusal, without
// saying which check failed. persist is for requests that must not run unless their counter has
// been saved.
std::optional<std::string> DeviceStore::admit(const Signed& sig, const SignedRequest& request,
                                              bool persist) {
  auto counter = counterOf(sig.Counter);
  if (!counter || sig.Device.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [&](const Device& d) { return d.Id == sig.Device; });
  if (it == devices_.end()) return std::nullopt;
  const std::string expected =
      macHex(it->Secret, signedText(request.Method, request.Target, *counter, request.Body));
  // The counter must grow but may skip: with 41 stored, 41 is refused as a repeat, while 42 and 50
  // pass.
  if (!sameMac(expected, sig.Mac) || *counter <= it->Counter) return std::nullopt;
  const uint64_t before = it->Counter;
  it->Counter = *counter;
  it->Seen = nowSeconds();
  lastRequest_[static_cast<std::size_t>(it - devices_.begin())] = std::chrono::steady_clock::now();
  dirty_ = true;
  // Without persist, a request 3 s after the last save only updates memory; one at 5 s or later
  // saves too, and is admitted even if that save fails.
  const bool due = std::chrono::steady_clock::now() - written_ >= kReadWriteEvery;
  if (persist || due) {
    // A change is carried out only once its counter is on disk, so no copy of it can run
    // again after a restart.
    if (!writeLocked() && persist) {
      // With the old counter back, the same request can be sent again and pass once saving works.
      it->Counter = before;
      return std::nullopt;
    }
  }
  return it->Name;
}

Status DeviceStore::flush() {
  std::lock_guard lock(mutex_);
  if (!dirty_) return {};
  return writeLocked();
}

int DeviceStore::activeWithin(std::chrono::seconds window) const {
  std::lock_guard lock(mutex_);
  // The steady clock keeps the count right when the system time is changed. A request exactly
  // window old no longer counts.
  const auto now = std::chrono::steady_clock::now();
  return static_cast<int>(std::count_if(lastRequest_.begin(), lastRequest_.end(), [&](auto t) {
    return t != std::chrono::steady_clock::time_point{} && now - t < window;
  }));
}

}  // namespace vedad
