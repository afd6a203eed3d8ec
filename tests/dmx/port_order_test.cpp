// The order the serial ports are listed in, on every system.
#include <gtest/gtest.h>

#include "platform/serial_port.hpp"

namespace vedad {
namespace {

TEST(SerialPorts, ListIsInByteOrderWithDuplicatesKept) {
  struct Case {
    std::vector<std::string> names;
    bool comOnly;
    std::vector<std::string> want;
  } cases[] = {
      {{"COM3", "com4"}, true, {"COM3"}},
      {{"COM2", "COM10", "COM1"}, true, {"COM1", "COM10", "COM2"}},
      {{"COM4", "COM4", "CO", "XCOM1"}, true, {"COM4", "COM4"}},
      {{"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0"},
       false,
       {"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"}},
      {{}, true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::sortPorts(c.names, c.comOnly), c.want);
}

}  // namespace
}  // namespace vedad
