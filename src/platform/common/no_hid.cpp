// The stand-in for a machine without HID access: it lists nothing and opens nothing.
#include "platform/hid.hpp"

namespace vedad::platform {
namespace {

class NoDevices : public HidDevices {
 public:
  std::expected<std::vector<HidInterface>, uint32_t> list() override {
    return std::vector<HidInterface>{};
  }
  Result<std::unique_ptr<HidReader>> openRead(const std::string& path) override {
    return fail("HID 장치를 열 수 없습니다: " + path);
  }
  Result<std::size_t> write(const std::string& path, std::span<const uint8_t>) override {
    return fail("HID 장치를 열 수 없습니다: " + path);
  }
};

}  // namespace

std::shared_ptr<HidDevices> noHidDevices() {
  return std::make_shared<NoDevices>();
}

}  // namespace vedad::platform
