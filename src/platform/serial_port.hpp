#pragma once
// Serial ports for USB-DMX adapters: listing them and opening one with the line settings
// DMX needs. The open port is a `serial`, owned by the application's open output.
#include <string>
#include <vector>

#include "base/error.hpp"
#include "dmx/serial.hpp"
#include "engine/engine.hpp"

namespace vedad::platform {

// The serial ports of the machine, in plain byte order, duplicates kept. Never fails: when
// the ports cannot be listed the list is empty.
std::vector<std::string> ports();

// The listing rule on its own: plain byte order, duplicates kept; with comOnly (Windows)
// only names beginning with "COM" in upper case stay.
std::vector<std::string> sortPorts(std::vector<std::string> names, bool comOnly);

// Opens the port exclusively: "open" at 250000 baud 8N2, any other mode at 57600 baud 8N1;
// raw bytes, no flow control, DTR and RTS off. Each Write is one write of the whole buffer
// that gives up after 300 ms and then reports how many bytes were taken. A failure returns
// the system's text and leaves nothing open.
Result<SerialPtr> openPort(const std::string& port, const std::string& mode);

}  // namespace vedad::platform
