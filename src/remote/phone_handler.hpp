#pragma once
// The request handler of the remote listener. It serves the phone page to anyone who asks, but
// reads or changes nothing for a request that is not signed by a paired device (or, for the
// pairing itself, with the open code's secret). It plays the show only: scenes, blackout,
// master and group levels, cues, tap; every show edit stays on the PC.
#include <string>
#include <vector>

#include "app/app.hpp"
#include "http/http_server.hpp"
#include "remote/devices.hpp"
#include "remote/pairing.hpp"

namespace vedad {

// The headers of a signed request.
inline constexpr char kDeviceHeader[] = "X-Vedad-Device";
inline constexpr char kCounterHeader[] = "X-Vedad-Counter";
inline constexpr char kSignatureHeader[] = "X-Vedad-Signature";

struct PhoneSite {
  App& Program;
  DeviceStore& Store;
  Pairing& Codes;
  std::vector<std::string> Hosts;  // "address:port" of every address listened on
};

HttpHandler phoneHandler(PhoneSite site);
HttpScreen phoneScreen(PhoneSite site);

// Whether an API operation may come from a phone.
bool phoneMay(std::string_view op);

}  // namespace vedad
