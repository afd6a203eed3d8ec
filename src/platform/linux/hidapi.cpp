// The HID layer on hidapi's hidraw backend.
#include <hidapi/hidapi.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/hid.hpp"
#include "platform/linux/device_access.hpp"

namespace vedad::platform {
namespace {

// hidapi reports in wide characters (UTF-32 here).
std::string narrow(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != 0; ++text) appendUtf8(out, static_cast<char32_t>(*text));
  return out;
}

// hidapi's reason for the last failure, or the fallback when it left none.
std::string lastError(hid_device* device, const std::string& fallback) {
  std::string text = narrow(hid_error(device));
  if (text.empty() || text == "Success") text = fallback;
  return text;
}

// Whether the device's report descriptor declares report IDs. hidraw hands reports of a
// device without them over without the ID byte, where the dock's and pad's formats count one.
bool numberedReports(const std::string& path) {
  std::filesystem::path node(path);
  std::ifstream in(
      std::filesystem::path("/sys/class/hidraw") / node.filename() / "device" / "report_descriptor",
      std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return declaresReportIDs(d);
}

class HidapiReader : public HidReader {
 public:
  HidapiReader(hid_device* device, bool numbered) : device_(device), numbered_(numbered) {}
  ~HidapiReader() override { hid_close(device_); }

  Result<std::size_t> read(std::span<uint8_t> buffer) override {
    if (buffer.size() < 2) return fail("HID 읽기 버퍼가 너무 작습니다");
    std::span<uint8_t> into = numbered_ ? buffer : buffer.subspan(1);
    int n = hid_read(device_, into.data(), into.size());
    if (n < 0) return fail(lastError(device_, "HID 읽기 실패"));
    if (numbered_) return static_cast<std::size_t>(n);
    buffer[0] = 0;
    return static_cast<std::size_t>(n) + 1;
  }

 private:
  hid_device* device_;
  bool numbered_;
};

class Hidapi : public HidDevices {
 public:
  std::expected<std::vector<HidInterface>, uint32_t> list() override {
    if (!init()) return std::unexpected(errno != 0 ? static_cast<uint32_t>(errno) : 1u);
    std::lock_guard global(globalError_);
    errno = 0;
    hid_device_info* all = hid_enumerate(0, 0);
    std::vector<HidInterface> found;
    if (all == nullptr) {
      // An empty list and a failure look alike; only a failure leaves a reason.
      std::string why = narrow(hid_error(nullptr));
      if (!why.empty() && why != "Success" && why.find("No HID devices") == std::string::npos) {
        return std::unexpected(errno != 0 ? static_cast<uint32_t>(errno) : 1u);
      }
      return found;
    }
    for (hid_device_info* d = all; d != nullptr; d = d->next) {
      if (d->path == nullptr) continue;
      std::string path = d->path;
      found.push_back({fmt::format("{}#vid_{:04x}&pid_{:04x}&mi_{:02d}", path, d->vendor_id,
                                   d->product_id, d->interface_number),
                       path});
    }
    hid_free_enumeration(all);
    return found;
  }

  Result<std::unique_ptr<HidReader>> openRead(const std::string& path) override {
    if (!init()) return fail("HID 초기화 실패");
    Result<hid_device*> opened = openOrError(path);
    if (!opened) return std::unexpected(opened.error());
    hid_device* device = *opened;
    hid_set_nonblocking(device, 0);
    return std::make_unique<HidapiReader>(device, numberedReports(path));
  }

  Result<std::size_t> write(const std::string& path, std::span<const uint8_t> report) override {
    if (!init()) return fail("HID 초기화 실패");
    Result<hid_device*> opened = openOrError(path);
    if (!opened) return std::unexpected(opened.error());
    hid_device* device = *opened;
    int n = hid_write(device, report.data(), report.size());
    Result<std::size_t> result = static_cast<std::size_t>(n < 0 ? 0 : n);
    if (n < 0) result = fail(lastError(device, "HID 쓰기 실패: " + path));
    hid_close(device);
    return result;
  }

 private:
  // hidapi keeps the last error of the calls without a device in one unguarded global, so
  // those calls and the reading of that error are serialised.
  Result<hid_device*> openOrError(const std::string& path) {
    std::lock_guard global(globalError_);
    errno = 0;
    hid_device* device = hid_open_path(path.c_str());
    const int code = errno;  // hidapi's failed open leaves the system's reason here
    if (device == nullptr) {
      return fail(openFailureText(lastError(nullptr, "HID 장치를 열 수 없습니다: " + path), code,
                                  DeviceKind::hid));
    }
    return device;
  }

  bool init() {
    std::call_once(once_, [this] { ready_ = hid_init() == 0; });
    return ready_;
  }
  std::once_flag once_;
  bool ready_ = false;
  std::mutex globalError_;
};

}  // namespace

std::shared_ptr<HidDevices> hidapiDevices() {
  static std::shared_ptr<HidDevices> devices = std::make_shared<Hidapi>();
  return devices;
}

}  // namespace vedad::platform
