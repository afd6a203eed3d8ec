#pragma once
// Serial ports for USB-DMX adapters: listing them and opening one with the line settings
// DMX needs. The open port is a `serial`, owned by the application's open output.
#include <string>
#include <vector>

#include "base/error.hpp"
#include "dmx/serial.hpp"
#include "engine/engine.hpp"

namespace vedad::platform {

// The serial ports of the machine that can be USB-DMX adapters, in plain byte order,
// duplicates kept. Never fails: when the ports cannot be listed the list is empty.
std::vector<std::string> ports();

// A port as the system lists it: its device path and whether it sits on USB.
struct ListedPort {
  std::string Path;
  bool Usb = false;
};

// Where udev names serial devices after the adapter itself, whatever socket it is in.
inline constexpr const char* kPortsById = "/dev/serial/by-id";

// The listing rule on its own: USB ports only, each under the link in byIdDir that leads to
// it when there is one (the name lasts across sockets and tells which adapter it is), else
// under its device path; plain byte order, duplicates kept.
std::vector<std::string> usbPortNames(const std::vector<ListedPort>& listed,
                                      const std::string& byIdDir = kPortsById);

// The name a remembered port is listed under now: a device path that a link in byIdDir leads
// to is known by that link; any other name stays as it is.
std::string lastingPortName(const std::string& port, const std::string& byIdDir = kPortsById);

// The listing rule on its own: plain byte order, duplicates kept; with comOnly (Windows)
// only names beginning with "COM" in upper case stay.
std::vector<std::string> sortPorts(std::vector<std::string> names, bool comOnly);

// Opens the port exclusively: "open" at 250000 baud 8N2, any other mode at 57600 baud 8N1;
// raw bytes, no flow control, DTR and RTS off. Each Write is one write of the whole buffer
// that gives up after 300 ms and then reports how many bytes were taken. A failure returns
// the system's text and leaves nothing open.
Result<SerialPtr> openPort(const std::string& port, const std::string& mode);

}  // namespace vedad::platform
