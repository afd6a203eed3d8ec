// HID interfaces through the device-interface list of cfgmgr32 and plain file operations.
#include "platform/windows/win.hpp"

#include <cfgmgr32.h>
#include <hidsdi.h>

#include <vector>

#include "platform/hid.hpp"

namespace vedad::platform {
namespace {

// {4D1E55B2-F16F-11CF-88CB-001111000030}
constexpr GUID kHidClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr ULONG kListUnits = 0x20000;

using ListFunction = CONFIGRET(WINAPI*)(LPGUID, DEVINSTID_W, PZZWSTR, ULONG, ULONG);

// Bound at first use from the system folder's cfgmgr32.dll, never one beside the program.
ListFunction listFunction() {
  static ListFunction function = []() -> ListFunction {
    // Wine has the function only as a stub that ends the process when called: no HID there.
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
      return nullptr;
    }
    HMODULE module = ::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<ListFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "CM_Get_Device_Interface_ListW")));
  }();
  return function;
}

// How long one output report may take; a device that stalls must not hold its caller forever.
constexpr DWORD kWriteLimitMs = 1000;

// The output report length the device declares, from the system folder's hid.dll; 0 when it
// cannot be learnt.
std::size_t outputReportLength(HANDLE device) {
  using GetData = BOOLEAN(NTAPI*)(HANDLE, PHIDP_PREPARSED_DATA*);
  using FreeData = BOOLEAN(NTAPI*)(PHIDP_PREPARSED_DATA);
  using GetCaps = NTSTATUS(NTAPI*)(PHIDP_PREPARSED_DATA, PHIDP_CAPS);
  static HMODULE module = ::LoadLibraryExW(L"hid.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return 0;
  auto bind = [](const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(module, name));
  };
  auto getData = reinterpret_cast<GetData>(bind("HidD_GetPreparsedData"));
  auto freeData = reinterpret_cast<FreeData>(bind("HidD_FreePreparsedData"));
  auto getCaps = reinterpret_cast<GetCaps>(bind("HidP_GetCaps"));
  if (getData == nullptr || freeData == nullptr || getCaps == nullptr) return 0;
  PHIDP_PREPARSED_DATA data = nullptr;
  if (!getData(device, &data)) return 0;
  HIDP_CAPS caps{};
  std::size_t length =
      getCaps(data, &caps) == HIDP_STATUS_SUCCESS ? caps.OutputReportByteLength : 0;
  freeData(data);
  return length;
}

class FileReader : public HidReader {
 public:
  explicit FileReader(HANDLE h) : h_(h) {}
  // Windows hands every input report over with its report-ID byte first, 0 without IDs.
  Result<std::size_t> read(std::span<uint8_t> buffer) override {
    DWORD n = 0;
    if (!::ReadFile(h_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
      return fail(win::systemText(::GetLastError()));
    }
    return static_cast<std::size_t>(n);
  }

 private:
  win::Handle h_;
};

class Interfaces : public HidDevices {
 public:
  std::expected<std::vector<HidInterface>, uint32_t> list() override {
    ListFunction function = listFunction();
    if (function == nullptr) return std::unexpected(static_cast<uint32_t>(CR_FAILURE));
    std::vector<wchar_t> buffer(kListUnits);
    GUID hid = kHidClass;
    CONFIGRET rc =
        function(&hid, nullptr, buffer.data(), kListUnits, CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
    if (rc != CR_SUCCESS) return std::unexpected(static_cast<uint32_t>(rc));
    std::vector<HidInterface> found;
    for (std::size_t i = 0; i < buffer.size() && buffer[i] != 0;) {
      std::size_t end = i;
      while (end < buffer.size() && buffer[end] != 0) ++end;
      // The interface path itself names the vendor, product and interface.
      std::string path = win::narrow(std::wstring_view(buffer.data() + i, end - i));
      found.push_back({path, path});
      i = end + 1;
    }
    return found;
  }

  Result<std::unique_ptr<HidReader>> openRead(const std::string& path) override {
    HANDLE h =
        ::CreateFileW(win::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(win::systemText(::GetLastError()));
    return std::make_unique<FileReader>(h);
  }

  // Windows takes an output report only at exactly the length the device declares: a shorter
  // report is padded with zeros, a longer one refused.
  Result<std::size_t> write(const std::string& path, std::span<const uint8_t> report) override {
    win::Handle h(::CreateFileW(win::wide(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
    if (!h.valid()) return fail(win::systemText(::GetLastError()));
    std::vector<uint8_t> wire(report.begin(), report.end());
    if (std::size_t length = outputReportLength(h.get()); length != 0) {
      if (length < wire.size()) {
        return fail("output report of " + std::to_string(wire.size()) +
                    " bytes; the device takes " + std::to_string(length));
      }
      wire.resize(length, 0);
    }
    win::Handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done.valid()) return fail(win::systemText(::GetLastError()));
    OVERLAPPED pending{};
    pending.hEvent = done.get();
    DWORD n = 0;
    if (!::WriteFile(h.get(), wire.data(), static_cast<DWORD>(wire.size()), nullptr, &pending) &&
        ::GetLastError() != ERROR_IO_PENDING) {
      return fail(win::systemText(::GetLastError()));
    }
    if (::WaitForSingleObject(done.get(), kWriteLimitMs) != WAIT_OBJECT_0) {
      ::CancelIoEx(h.get(), &pending);
      ::GetOverlappedResult(h.get(), &pending, &n, TRUE);  // the buffer is in use until then
      return fail("HID write timed out after " + std::to_string(kWriteLimitMs) + " ms");
    }
    if (!::GetOverlappedResult(h.get(), &pending, &n, FALSE)) {
      return fail(win::systemText(::GetLastError()));
    }
    return n >= wire.size() ? report.size() : std::min<std::size_t>(n, report.size() - 1);
  }
};

}  // namespace

std::shared_ptr<HidDevices> hidapiDevices() {
  static std::shared_ptr<HidDevices> devices = std::make_shared<Interfaces>();
  return devices;
}

}  // namespace vedad::platform
