/*
 * Switches the phone remote on and off, keeps its setting and reports its state to the dashboard.
 * While on, it runs one HTTP server for each local network address, and all of them share one
 * device store and one pairing. mutex_ guards the listeners, the port and the last error; the
 * devices and the pairing have locks of their own, so the request handlers never need mutex_.
 * startSaved belongs at start-up, before requests come in, and close at the end.
 */
#include "remote/remote.hpp"

#include <algorithm>
#include <filesystem>

#include <boost/json.hpp>

#include "base/json.hpp"
#include "platform/files.hpp"
#include "platform/listener.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "remote/phone_handler.hpp"
#include "remote/qr.hpp"

namespace vedad {
namespace {

namespace fs = std::filesystem;

// A device counts as connected for this long after its last signed request.
constexpr auto kConnectedWindow = std::chrono::seconds(10);

// An empty folder gives an empty path, which the device store and saveSettings both take as "keep
// nothing on disk".
std::string inFolder(const std::string& folder, const char* name) {
  if (folder.empty()) return {};
  return platform::utf8FromPath(platform::pathFromUtf8(folder) / name);
}

}  // namespace

HttpLimits remoteLimits() {
  HttpLimits limits;
  limits.Body = 16 * 1024;
  limits.LargeBody = limits.Body;
  limits.Connections = 32;
  limits.Workers = 2;
  return limits;
}

bool onLocalNetwork(const boost::asio::ip::address_v4& address) {
  const uint32_t a = address.to_uint();
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168) ||
         (a >> 16) == ((169u << 8) | 254);
}

// One address being listened on. Members are destroyed in reverse order, so Server goes before the
// Io it runs on. It is held by pointer because an io_context cannot be moved.
struct Remote::Listening {
  boost::asio::io_context Io;
  std::shared_ptr<HttpServer> Server;
};

// devices_ and pairing_ are built from options_, not from the moved parameter, so options_ has to
// stay declared before them in the class.
Remote::Remote(App& app, RemoteOptions options)
    : app_(app),
      options_(std::move(options)),
      devices_(inFolder(options_.Folder, "phones.json")),
      pairing_(options_.Now) {}

Remote::~Remote() {
  close();
}

// A missing or unreadable setting means off, on the default port. If the device file cannot be
// used, the remote still starts, with no device paired. If listening fails, enabled_ stays false
// but remote.json is not rewritten, so the next start tries again.
void Remote::startSaved() {
  if (auto r = devices_.load(); !r) {
    platform::logLine(r.error().text());
  }
  const std::string path = inFolder(options_.Folder, "remote.json");
  bool enabled = false;
  int port = kRemotePort;
  if (!path.empty()) {
    if (auto text = platform::readFile(path); text && *text) {
      boost::system::error_code ec;
      auto doc = boost::json::parse(**text, ec);
      if (!ec && doc.is_object()) {
        if (auto* e = doc.as_object().if_contains("Enabled"); e && e->is_bool()) {
          enabled = e->as_bool();
        }
        if (auto* p = doc.as_object().if_contains("Port")) {
          boost::system::error_code bad;
          // Text, a fraction or a number outside 1..65535, such as 70000, leaves the default port
          // in place.
          const int n = p->to_number<int>(bad);
          if (!bad && n >= 1 && n <= 65535) port = n;
        }
      }
    }
  }
  std::lock_guard lock(mutex_);
  // Set even when the remote is off or fails to open, so that status shows the saved port.
  port_ = port;
  if (!enabled) return;
  if (auto r = listen(static_cast<uint16_t>(port)); !r) {
    error_ = r.error().text();
    platform::logLine(error_);
    return;
  }
  enabled_ = true;
}

Status Remote::saveSettings(bool enabled, int port) {
  const std::string path = inFolder(options_.Folder, "remote.json");
  if (path.empty()) return {};
  boost::json::object o;
  o["Enabled"] = enabled;
  o["Port"] = port;
  if (auto r = platform::writeFileAtomic(path, json::encode(o)); !r) {
    return fail("원격 설정 저장 실패", r.error());
  }
  return {};
}

// Everything is opened into local variables first and the members are replaced only at the end. If
// one address fails, the early return closes those already opened and leaves the current listeners
// running.
Status Remote::listen(uint16_t port) {
  std::vector<boost::asio::ip::address_v4> addresses;
  for (const auto& a : options_.Addresses ? options_.Addresses() : platform::interfaceAddresses()) {
    if (onLocalNetwork(a)) addresses.push_back(a);
  }
  if (addresses.empty()) return fail("로컬 네트워크 주소가 없습니다. 네트워크 연결을 확인하세요");
  std::vector<std::unique_ptr<Listening>> opened;
  // Declared after opened, so that on an early return the acceptors are destroyed before the
  // io_contexts they belong to.
  std::vector<boost::asio::ip::tcp::acceptor> acceptors;
  for (const auto& a : addresses) {
    auto l = std::make_unique<Listening>();
    auto acceptor = platform::listenAt(l->Io, a, port);
    if (!acceptor) {
      return fail("원격 포트 " + std::to_string(port) +
                      "을(를) 열 수 없습니다. 다른 프로그램이 "
                      "사용 중이면 다른 포트를 고르세요",
                  acceptor.error());
    }
    acceptors.push_back(std::move(*acceptor));
    opened.push_back(std::move(l));
  }
  std::vector<std::string> hosts;
  for (const auto& a : addresses) hosts.push_back(a.to_string() + ":" + std::to_string(port));
  PhoneSite site{app_, devices_, pairing_, hosts};
  for (std::size_t i = 0; i < opened.size(); ++i) {
    opened[i]->Server =
        HttpServer::start(acceptors[i], phoneHandler(site), remoteLimits(), phoneScreen(site));
  }
  stopListening();
  listening_ = std::move(opened);
  addresses_ = std::move(addresses);
  port_ = port;
  error_.clear();
  return {};
}

void Remote::stopListening() {
  for (auto& l : listening_) l->Server->close();
  listening_.clear();
  addresses_.clear();
}

Status Remote::configure(bool enabled, int port) {
  if (port < 1 || port > 65535) return fail("원격 포트 번호를 확인하세요 (1~65535)");
  std::lock_guard lock(mutex_);
  // Listens only when something differs. Opening the port already in use here would fail against
  // this object's own listeners.
  if (enabled && (!enabled_ || port != port_ || listening_.empty())) {
    // The new port is open before the old one closes, so a failure changes nothing.
    if (auto r = listen(static_cast<uint16_t>(port)); !r) return r;
  }
  if (!enabled) {
    stopListening();
    // With no listener left, an open code could not be claimed, so it ends too.
    pairing_.cancel();
  }
  enabled_ = enabled;
  port_ = port;
  error_.clear();
  // The switch has taken effect by now. A failed save is returned and shown but does not undo it.
  if (auto r = saveSettings(enabled, port); !r) {
    error_ = r.error().text();
    return r;
  }
  platform::logLine(enabled ? "휴대폰·태블릿 원격 켜짐: 포트 " + std::to_string(port)
                            : std::string("휴대폰·태블릿 원격 꺼짐"));
  return {};
}

Status Remote::pair(std::string name) {
  std::lock_guard lock(mutex_);
  if (!enabled_ || listening_.empty()) return fail("먼저 휴대폰·태블릿 원격을 켜세요");
  // 64 characters of any script, and nothing that would break a log line.
  const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  // Characters, not bytes: a UTF-8 continuation byte does not start one.
  const auto characters = std::count_if(name.begin(), name.end(), [](char c) {
    // A Hangul syllable takes three bytes but only its first is counted, so a name of 64
    // syllables, 192 bytes long, still fits.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  if (name.empty() || characters > 64 || !plain) {
    return fail("기기 이름을 1~64자로 입력하세요");
  }
  auto offer = pairing_.offer(std::move(name));
  if (!offer) return std::unexpected(offer.error());
  return {};
}

void Remote::cancelPairing() {
  pairing_.cancel();
}

Result<bool> Remote::removeDevice(std::string_view id) {
  // The name is looked up before the removal, because afterwards only the id would be left for the
  // log.
  std::string name(id);
  for (const Device& d : devices_.list()) {
    if (d.Id == id) name = d.Name;
  }
  auto r = devices_.remove(id);
  if (r && *r) platform::logLine("원격 기기 삭제: " + name);
  return r;
}

std::string Remote::status() {
  std::lock_guard lock(mutex_);
  boost::json::object o;
  o["Enabled"] = enabled_;
  o["Port"] = port_;
  boost::json::array addresses;
  for (const auto& a : addresses_) addresses.emplace_back(a.to_string());
  o["Addresses"] = std::move(addresses);
  o["Error"] = error_;
  o["Connected"] = devices_.activeWithin(kConnectedWindow);
  boost::json::array devices;
  for (const Device& d : devices_.list()) {
    boost::json::object e;
    e["Id"] = d.Id;
    e["Name"] = d.Name;
    e["Paired"] = d.Paired;
    e["Seen"] = d.Seen;
    devices.push_back(std::move(e));
  }
  o["Devices"] = std::move(devices);
  auto offer = pairing_.open();
  // Without an address there is nothing to link to, so the offer is shown as null. The link uses
  // the first address only.
  if (offer && !addresses_.empty()) {
    // The secret travels only in the fragment, which a browser never sends.
    const std::string link = "http://" + addresses_.front().to_string() + ":" +
                             std::to_string(port_) + "/#" + offer->Code + "." + offer->Secret;
    boost::json::object p;
    p["Name"] = offer->Name;
    p["Link"] = link;
    auto svg = qrSvg(link);
    p["Svg"] = svg ? *svg : std::string();
    // Reads the same clock that set Expires, or the difference would mean nothing. Part seconds
    // are dropped, so 119.9 shows as 119, and an offer that runs out between open and here shows
    // 0.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        offer->Expires - (options_.Now ? options_.Now() : std::chrono::steady_clock::now()));
    p["Seconds"] = std::max<int64_t>(0, left.count());
    o["Pairing"] = std::move(p);
  } else {
    o["Pairing"] = nullptr;
  }
  return json::encode(o);
}

// Listening stops before the flush, so that the counters of the last requests are included. The
// saved setting is not touched, and the remote comes back on at the next start.
void Remote::close() {
  std::lock_guard lock(mutex_);
  stopListening();
  (void)devices_.flush();
}

}  // namespace vedad
