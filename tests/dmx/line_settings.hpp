#pragma once
// Reading back the line settings of a terminal.

namespace vedad::testing {

struct LineSettings {
  unsigned baud = 0;
  int dataBits = 0;
  int stopBits = 0;
  bool parity = false;
  bool hardwareFlow = false;
  bool softwareFlow = false;
  bool outputProcessing = false;
};

// The line settings of the terminal behind fd (in its own file: the kernel's termios2 clashes
// with <termios.h>).
LineSettings readLineSettings(int fd);

}  // namespace vedad::testing
