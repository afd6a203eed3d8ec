#pragma once
// The phone and tablet remote: off until the operator switches it on. While on, a second
// server listens on this PC's local network addresses (45121 by default) with its own handler
// and limits; the loopback dashboard's server is untouched. The setting, per installation,
// lives in remote.json beside output.json, the paired devices in phones.json.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "http/http_server.hpp"
#include "remote/devices.hpp"
#include "remote/pairing.hpp"

namespace vedad {

inline constexpr uint16_t kRemotePort = 45121;

// The limits of the remote listener, apart from the dashboard's: a phone's requests are small,
// and a crowd of phones cannot take the dashboard's connections or workers.
HttpLimits remoteLimits();

// The addresses of the local network: private and link-local IPv4.
bool onLocalNetwork(const boost::asio::ip::address_v4& address);

struct RemoteOptions {
  std::string Folder;  // where remote.json and phones.json live; empty keeps them in memory
  SteadyNow Now = {};  // the pairing's clock; empty reads the steady clock
  // The PC's addresses; empty asks the system.
  std::function<std::vector<boost::asio::ip::address_v4>()> Addresses = {};
};

class Remote {
 public:
  Remote(App& app, RemoteOptions options);
  ~Remote();
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  // Reads the setting and the devices and listens if the remote is on; a failure is logged
  // and shown on the dashboard.
  void startSaved();
  // Switches the remote on or off or moves it to another port. A port that cannot be opened
  // leaves everything as it was.
  Status configure(bool enabled, int port);
  // A new pairing code for a device of this name.
  Status pair(std::string name);
  void cancelPairing();
  Result<bool> removeDevice(std::string_view id);
  // What the dashboard shows, as JSON.
  std::string status();
  // Stops listening and writes the counters.
  void close();

  DeviceStore& devices() { return devices_; }
  Pairing& pairing() { return pairing_; }

 private:
  struct Listening;
  Status listen(uint16_t port);  // with mutex_ held
  void stopListening();          // with mutex_ held
  Status saveSettings(bool enabled, int port);

  App& app_;
  RemoteOptions options_;
  DeviceStore devices_;
  Pairing pairing_;
  std::mutex mutex_;
  bool enabled_ = false;
  int port_ = kRemotePort;
  std::string error_;
  std::vector<boost::asio::ip::address_v4> addresses_;
  std::vector<std::unique_ptr<Listening>> listening_;
};

}  // namespace vedad
