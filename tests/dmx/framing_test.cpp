/*
 * Runs send and stop on a FakeSerial and checks which calls the port received and which error came
 * back. The test keeps its own pointer to the port it puts in an Output, so kinds() and writes()
 * can be read after the call.
 */
#include "dmx/framing.hpp"

#include <gtest/gtest.h>

#include "dmx/fake_serial.hpp"
#include "sample_frame.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::FakeSerial;
using testing::raw;
using testing::sample;

TEST(Framing, ProIsOneMessageWithoutBreak) {
  auto port = std::make_shared<FakeSerial>();
  ASSERT_TRUE(send(Output{port, "pro"}, Frame{}));
  ASSERT_TRUE(send(Output{port, "pro"}, sample()));
  ASSERT_EQ(port->kinds(), (std::vector<std::string>{"write", "write"}));
  Bytes zero = port->writes()[0];
  // 4 bytes of header, 513 of frame (start code and 512 channels) and 1 closing byte make 518.
  ASSERT_EQ(zero.size(), 518u);
  // Low byte first, 0x01 and 0x02 give 0x0201 = 513, the length of the frame that follows.
  EXPECT_EQ(Bytes(zero.begin(), zero.begin() + 4), (Bytes{0x7E, 0x06, 0x01, 0x02}));
  EXPECT_EQ(Bytes(zero.begin() + 4, zero.end() - 1), Bytes(513, 0));
  EXPECT_EQ(zero.back(), 0xE7);
  Bytes message = port->writes()[1];
  EXPECT_EQ(message[4], 0x00);    // start code
  EXPECT_EQ(message[5], 0xFF);    // channel 1
  // Channel n sits at index n + 4. Channels 2 and 512 hold the same values as the message's first
  // and last byte, which shows that the frame goes out unescaped.
  EXPECT_EQ(message[6], 0x7E);    // channel 2
  EXPECT_EQ(message[41], 0x0A);   // channel 37
  EXPECT_EQ(message[516], 0xE7);  // channel 512
  EXPECT_EQ(message[517], 0xE7);
}

TEST(Framing, OpenAndQLCBreakThenTheRawFrame) {
  for (std::string mode : {"open", "qlc"}) {
    auto port = std::make_shared<FakeSerial>();
    ASSERT_TRUE(send(Output{port, mode}, sample()));
    ASSERT_TRUE(send(Output{port, mode}, sample()));
    EXPECT_EQ(port->kinds(), (std::vector<std::string>{"break", "write", "break", "write"}));
    EXPECT_EQ(port->writes()[0], raw(sample())) << mode;
  }
}

TEST(Framing, SendErrors) {
  // With shortBy 1 the port takes 512 of the 513 raw bytes, with 518 none of the pro message. A
  // refused break ends the send before the write.
  struct Case {
    std::string mode;
    std::optional<std::string> breakError, writeError;
    std::size_t shortBy;
    std::string want;
    std::vector<std::string> calls;
  } cases[] = {
      {"open", "break refused", {}, 0, "break refused", {"break"}},
      {"open", {}, "Input/output error", 0, "Input/output error", {"break", "write"}},
      {"open", {}, {}, 1, "short write", {"break", "write"}},
      {"pro", {}, {}, 518, "short write", {"write"}},
      {"pro", {}, "Input/output error", 0, "Input/output error", {"write"}},
  };
  for (const auto& c : cases) {
    auto port = std::make_shared<FakeSerial>();
    port->breakError = c.breakError;
    port->writeError = c.writeError;
    port->shortBy = c.shortBy;
    auto r = send(Output{port, c.mode}, sample());
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().text(), c.want);
    EXPECT_EQ(port->kinds(), c.calls) << c.want;
  }
}

// A failed write must not keep the port from being closed. When both fail, the texts are joined by
// a newline, the write's first.
TEST(Framing, StopSendsZeroWaitsAndCloses) {
  struct Case {
    std::optional<std::string> writeError, closeError;
    std::optional<std::string> want;
  } cases[] = {
      {{}, {}, {}},
      {"Input/output error", {}, "Input/output error"},
      {{}, "Bad file descriptor", "Bad file descriptor"},
      {"Input/output error", "Bad file descriptor", "Input/output error\nBad file descriptor"},
  };
  for (const auto& c : cases) {
    auto port = std::make_shared<FakeSerial>();
    port->writeError = c.writeError;
    port->closeError = c.closeError;
    auto start = Clock::now();
    auto r = stop(Output{port, "open"});
    // The fake's drain returns at once, so this time is spent by stop itself.
    EXPECT_GE(Clock::now() - start, 40ms);
    EXPECT_EQ(port->kinds(), (std::vector<std::string>{"break", "write", "close"}));
    EXPECT_EQ(port->writes()[0], Bytes(513, 0));
    if (c.want) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), *c.want);
    } else {
      EXPECT_TRUE(r);
    }
  }
  EXPECT_TRUE(stop(Output{})) << "nothing open";
}

}  // namespace
}  // namespace vedad
