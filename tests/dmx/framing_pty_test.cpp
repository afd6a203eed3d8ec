// Framing on the real port, with a pseudo-terminal as the adapter.
#include <gtest/gtest.h>

#include "dmx/framing.hpp"
#include "platform/serial_port.hpp"
#include "pty.hpp"
#include "sample_frame.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::raw;
using testing::sample;

Bytes withPro(const Frame& f) {
  Bytes m(4 + f.size() + 1);
  m[0] = 0x7E;
  m[1] = 0x06;
  m[2] = 0x01;
  m[3] = 0x02;
  std::copy(f.begin(), f.end(), m.begin() + 4);
  m.back() = 0xE7;
  return m;
}

// The real port on a pseudo-terminal: what an adapter would receive.
TEST(Framing, ThePortCarriesWholeFramesAndTheStopSequence) {
  struct Case {
    std::string mode;
    Bytes want;
  } cases[] = {
      {"pro", withPro(sample())},
      {"open", raw(sample())},
  };
  for (const auto& c : cases) {
    testing::Pty pty;
    auto port = platform::openPort(pty.name(), c.mode);
    ASSERT_TRUE(port) << port.error().text();
    Output out{*port, c.mode};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(send(out, sample()));
      EXPECT_EQ(pty.read(c.want.size()), c.want) << c.mode << " frame " << i;
    }
    ASSERT_TRUE(stop(out));
    Bytes zero = c.mode == "pro" ? withPro(Frame{}) : Bytes(513, 0);
    EXPECT_EQ(pty.read(zero.size(), 100ms), zero) << c.mode;
    // Closed: the pty has no writer left, and a later send fails.
    EXPECT_FALSE(send(out, sample()));
  }
}

}  // namespace
}  // namespace vedad
