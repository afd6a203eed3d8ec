#pragma once
// A pseudo-terminal standing in for a USB-DMX adapter, for tests that run the real port list.
// In a private mount namespace the machine's /dev and tty class are covered by small trees of
// the test's own, so the list sees only what the test plugs in: a built-in port, which it must
// leave out, and a USB port with udev's by-id link.
#include <string>

#include "base/error.hpp"

namespace vedad::testing {

// The lasting name of the adapter that plugAdapter puts in.
inline constexpr const char* kAdapterById =
    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";

// Moves this process into a new mount namespace with a private /dev (the few nodes a program
// needs and the pseudo-terminals) and a tty class holding one built-in port. Needs root, or
// scripts/isolated. Programs started afterwards see the same trees.
Status privateDevices();

// The pseudo-terminal slave `ptyName` appears as the USB port `tty` (such as "ttyUSB3") under
// kAdapterById. The caller may close its own slave descriptor afterwards.
Status plugAdapter(const std::string& ptyName, const std::string& tty);
void unplugAdapter(const std::string& tty);

}  // namespace vedad::testing
