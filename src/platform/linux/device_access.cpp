#include "platform/linux/device_access.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vedad::platform {
namespace {

// Where the package puts the rule, and where a user copies it by hand.
constexpr const char* kPackagedRule = "/usr/lib/udev/rules.d/70-kr570-vedad.rules";
constexpr const char* kLocalRule = "/etc/udev/rules.d/70-kr570-vedad.rules";

bool ruleInstalled() {
  std::error_code ec;
  return std::filesystem::exists(kPackagedRule, ec) || std::filesystem::exists(kLocalRule, ec);
}

}  // namespace

std::string openFailureText(std::string systemText, int code, DeviceKind kind) {
  if (code != EACCES && code != EPERM) return systemText;
  if (ruleInstalled()) {
    // The rule grants access to a user at the seat when the device appears or the session
    // begins; a service without a seat (SSH, linger) goes by the group, and the rule knows the
    // FTDI adapters only.
    std::string text = systemText +
                       " · 장치 권한 규칙(70-kr570-vedad.rules)이 설치되어 있으니 장치를 다시 "
                       "꽂거나 다시 로그인하세요.";
    if (kind == DeviceKind::serial) {
      return text +
             " FTDI(0403:6001)가 아닌 어댑터나 SSH·linger로 실행한 서비스는 sudo usermod -aG "
             "dialout $USER 후 다시 로그인하세요.";
    }
    return text +
           " SSH나 linger로 실행한 서비스는 sudo usermod -aG plugdev $USER 후 다시 "
           "로그인하세요.";
  }
  if (kind == DeviceKind::serial) {
    return systemText +
           " · sudo usermod -aG dialout $USER 후 다시 로그인하거나, "
           "packaging/linux/70-kr570-vedad.rules 를 /etc/udev/rules.d 에 복사하고 "
           "장치를 다시 꽂으세요.";
  }
  return systemText +
         " · packaging/linux/70-kr570-vedad.rules 를 /etc/udev/rules.d 에 복사하고 "
         "장치를 다시 꽂으세요.";
}

}  // namespace vedad::platform
