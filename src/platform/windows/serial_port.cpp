#include "platform/serial_port.hpp"

#include <chrono>
#include <utility>

#include "platform/sleep.hpp"
#include "platform/windows/serial_win.hpp"
#include "platform/windows/win.hpp"

namespace vedad::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kBreak = 1ms;
constexpr auto kMarkAfterBreak = 100us;
constexpr DWORD kWriteLimitMs = 300;

Error systemError(DWORD code) {
  return Error(win::systemText(code));
}

// One open port. Only the application's open output holds it, and only under the
// application lock, so it needs no lock of its own.
class SerialPort final : public Serial {
 public:
  explicit SerialPort(HANDLE h) : h_(h) {}
  ~SerialPort() override {
    if (h_ != nullptr) ::CloseHandle(h_);
  }

  Status sendBreak() override {
    if (!::SetCommBreak(h_)) return std::unexpected(systemError(::GetLastError()));
    sleepAtLeast(kBreak);
    if (!::ClearCommBreak(h_)) return std::unexpected(systemError(::GetLastError()));
    sleepAtLeast(kMarkAfterBreak);
    return {};
  }

  // The driver's output queue, looked at every millisecond, so a stuck adapter cannot hold the
  // frame beyond the limit.
  Result<bool> drain(std::chrono::milliseconds limit) override {
    if (h_ == nullptr) return std::unexpected(systemError(ERROR_INVALID_HANDLE));
    const Instant deadline = Clock::now() + limit;
    for (;;) {
      DWORD errors = 0;
      COMSTAT status{};
      if (!::ClearCommError(h_, &errors, &status)) {
        return std::unexpected(systemError(::GetLastError()));
      }
      if (status.cbOutQue == 0) return true;
      if (Clock::now() >= deadline) return false;
      sleepAtLeast(1ms);
    }
  }

  Status close() override {
    HANDLE h = std::exchange(h_, nullptr);
    if (h == nullptr) return {};
    if (!::CloseHandle(h)) return std::unexpected(systemError(::GetLastError()));
    return {};
  }

  // One synchronous write; what the port has not taken after 300 ms stays unsent.
  Result<std::size_t> write(std::span<const uint8_t> bytes) override {
    if (h_ == nullptr) return std::unexpected(systemError(ERROR_INVALID_HANDLE));
    DWORD n = 0;
    if (!::WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
      return std::unexpected(systemError(::GetLastError()));
    }
    return static_cast<std::size_t>(n);
  }

 private:
  HANDLE h_;
};

}  // namespace

namespace win {

void lineSettings(DCB& dcb, bool open) {
  dcb.BaudRate = open ? 250000 : 57600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = open ? TWOSTOPBITS : ONESTOPBIT;
  // The whole flag word is fBinary alone: no parity check, no flow control of any kind, DTR
  // and RTS off, no character replacement, no abort on error.
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = 0;
  dcb.fTXContinueOnXoff = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = 0;
  dcb.fDummy2 = 0;
}

COMMTIMEOUTS writeTimeouts() {
  COMMTIMEOUTS t{};
  t.WriteTotalTimeoutConstant = kWriteLimitMs;
  return t;
}

}  // namespace win

std::vector<std::string> ports() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
    return names;
  }
  wchar_t name[16384];
  BYTE data[2048];
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = sizeof name / sizeof name[0];
    DWORD type = 0;
    DWORD size = sizeof data;
    LSTATUS rc = ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size);
    if (rc == ERROR_MORE_DATA) continue;  // this value cannot be read; the others can
    if (rc != ERROR_SUCCESS) break;       // the end, or names that cannot be read
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    std::wstring_view text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
    names.push_back(win::narrow(text));
  }
  ::RegCloseKey(key);
  return sortPorts(std::move(names), true);
}

// A COM name belongs to the adapter: Windows gives the same adapter the same number in any
// socket.
std::string lastingPortName(const std::string& port, const std::string&) {
  return port;
}

Result<SerialPtr> openPort(const std::string& port, const std::string& mode) {
  std::wstring path = L"\\\\.\\" + win::wide(port);
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(systemError(::GetLastError()));
  auto failed = [h] {
    DWORD code = ::GetLastError();
    ::CloseHandle(h);
    return std::unexpected(systemError(code));
  };
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) return failed();
  win::lineSettings(dcb, mode == "open");
  if (!::SetCommState(h, &dcb)) return failed();
  COMMTIMEOUTS timeouts = win::writeTimeouts();
  if (!::SetCommTimeouts(h, &timeouts)) return failed();
  return std::make_shared<SerialPort>(h);
}

}  // namespace vedad::platform
