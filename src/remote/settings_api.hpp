#pragma once
// The remote's part of the loopback API, for the PC's own dashboard only: GET /remote gives the
// setting, the paired devices and the open pairing code (its QR code and link); POST /remote
// switches it, pairs and removes devices. Everything else goes on to the dashboard's handler.
#include "http/http_server.hpp"
#include "remote/remote.hpp"

namespace vedad {

HttpHandler withRemote(Remote& remote, HttpHandler inner);
HttpScreen withRemote(Remote& remote, HttpScreen inner);

}  // namespace vedad
