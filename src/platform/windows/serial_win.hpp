#pragma once
// The COM port settings, for their tests.
#include <windows.h>

namespace vedad::platform::win {

// The DMX line: "open" 250000 baud 8N2, else 57600 8N1; the other DCB fields stay.
void lineSettings(DCB& dcb, bool open);
// No read limits; a write gives up after 300 ms.
COMMTIMEOUTS writeTimeouts();

}  // namespace vedad::platform::win
