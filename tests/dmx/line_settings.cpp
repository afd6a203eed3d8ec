/*
 * Asks the kernel for a terminal's settings through TCGETS2 and unpacks its flag words into a
 * LineSettings.
 */
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "line_settings.hpp"

namespace vedad::testing {

LineSettings readLineSettings(int fd) {
  termios2 t{};
  // On failure the fields keep their defaults, so baud and dataBits are 0.
  if (::ioctl(fd, TCGETS2, &t) != 0) return {};
  LineSettings s;
  s.baud = t.c_ospeed;
  s.dataBits = (t.c_cflag & CSIZE) == CS8 ? 8 : (t.c_cflag & CSIZE) == CS7 ? 7 : 0;
  s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  s.parity = (t.c_cflag & PARENB) != 0;
  s.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
  s.softwareFlow = (t.c_iflag & (IXON | IXOFF | IXANY)) != 0;
  s.outputProcessing = (t.c_oflag & OPOST) != 0;
  return s;
}

}  // namespace vedad::testing
