#include "dmx/qlc.hpp"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <thread>

#include "dmx/fake_qlc.hpp"
#include "dmx/framing.hpp"
#include "support/timing.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using testing::FakeQLC;
using testing::kLateBy;
using Messages = std::vector<std::string>;

// Channels 10 to 14 (the "-" too) and 37 to 39.
const std::vector<Fixture> kPatch = {{"wash", 10, "RGBW-", 1}, {"spot", 37, "RGB", 1}};

// The system's own text for a socket error ("Connection timed out" on Linux).
std::string systemText(boost::asio::error::basic_errors e) {
  return boost::system::error_code(e).message();
}

Messages allUsed(const Frame& f) {
  Messages m;
  for (int ch : {10, 11, 12, 13, 14, 37, 38, 39}) {
    m.push_back("CH|" + std::to_string(ch) + "|" + std::to_string(f[ch]));
  }
  return m;
}

TEST(QLC, OpensOnTheReplyAndSendsEveryUsedChannelFirst) {
  FakeQLC server(FakeQLC::Mode::answer, 3);
  auto bridge = openQLC(server.address(), kPatch);
  ASSERT_TRUE(bridge) << bridge.error().text();
  EXPECT_EQ(server.probe(), "QLC+API|getChannelsValues|1|1|1");
  EXPECT_EQ(server.origin(), "http://127.0.0.1:9999");
  EXPECT_EQ(server.userAgent(), "");

  Output out{*bridge, "qlc"};
  Frame f{};
  f[12] = 200;
  f[100] = 9;  // no fixture there
  const auto fullSent = Clock::now();
  ASSERT_TRUE(send(out, f));
  ASSERT_TRUE(server.waitFor(8));
  EXPECT_EQ(server.takeMessages(), allUsed(f)) << "zeros included, in ascending order";

  // Within a second only changes travel; a change no fixture occupies sends nothing.
  f[37] = 255;
  ASSERT_TRUE(send(out, f));
  f[101] = 1;
  ASSERT_TRUE(send(out, f));
  // A machine that took longer than that between the sends rightly sent everything again.
  const bool withinASecond = Clock::now() - fullSent <= 1s;
  ASSERT_TRUE(server.waitFor(1));
  std::this_thread::sleep_for(50ms);
  if (withinASecond) {
    EXPECT_EQ(server.takeMessages(), Messages{"CH|37|255"});
  } else {
    server.takeMessages();
  }

  // Once the last full refresh is more than a second old, everything goes again.
  std::this_thread::sleep_for(1050ms);
  ASSERT_TRUE(send(out, f));
  ASSERT_TRUE(server.waitFor(8));
  EXPECT_EQ(server.takeMessages(), allUsed(f));

  // Stopping sets what is not 0 to 0, then closes.
  ASSERT_TRUE(stop(out));
  ASSERT_TRUE(server.waitEnded());
  EXPECT_EQ(server.takeMessages(), (Messages{"CH|12|0", "CH|37|0"}));
}

TEST(QLC, OpeningFailures) {
  const std::string connect = "QLC+ 5의 웹 인터페이스(-w)를 확인하세요 · ";
  const std::string reply = "QLC+ Simple Desk 응답 없음 · ";
  std::string nobody;
  {
    FakeQLC gone;
    nobody = gone.address();
  }
  struct Case {
    std::optional<FakeQLC::Mode> mode;
    std::string want;
  } cases[] = {
      {{}, connect + systemText(boost::asio::error::connection_refused)},
      {FakeQLC::Mode::refuse, connect},
      {FakeQLC::Mode::mute, connect + systemText(boost::asio::error::timed_out)},
      {FakeQLC::Mode::silent, reply + systemText(boost::asio::error::timed_out)},
  };
  for (const auto& c : cases) {
    std::optional<FakeQLC> server;
    if (c.mode) server.emplace(*c.mode);
    const auto start = Clock::now();
    auto bridge = openQLC(server ? server->address() : nobody, kPatch);
    ASSERT_FALSE(bridge) << c.want;
    EXPECT_TRUE(bridge.error().text().starts_with(c.want)) << bridge.error().text();
    EXPECT_NE(bridge.error().cause(), nullptr) << "the cause stays attached";
    EXPECT_LT(Clock::now() - start, 2s + 2s + kLateBy) << "connecting and the answer";
    if (server && c.mode != FakeQLC::Mode::refuse) {
      EXPECT_TRUE(server->waitEnded()) << "the connection is closed";
    }
  }
}

TEST(QLC, ClosingDoesNotWaitForAPeerThatNeverAnswers) {
  FakeQLC server(FakeQLC::Mode::deaf);
  auto bridge = openQLC(server.address(), kPatch);
  ASSERT_TRUE(bridge) << bridge.error().text();
  const auto start = Clock::now();
  EXPECT_TRUE((*bridge)->close());
  EXPECT_LT(Clock::now() - start, 100ms + kLateBy);
  EXPECT_TRUE(server.waitEnded());
  auto n = (*bridge)->write(Frame{});
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().text(), "QLC+ 연결 종료");
}

// A frozen QLC+ with little to send would take minutes to back the connection up: its
// silence (no answer to the ping) ends the connection and the next frame fails.
TEST(QLC, AQLCThatFallsSilentIsNoticedWithLittleToSend) {
  FakeQLC server(FakeQLC::Mode::stall);
  auto bridge = openQLC(server.address(), kPatch);
  ASSERT_TRUE(bridge) << bridge.error().text();
  Frame f{};
  Result<std::size_t> n = 0;
  int frames = 0;
  for (; frames < 150 && n; ++frames) {
    f[1] = static_cast<uint8_t>(frames);
    n = (*bridge)->write(f);
    std::this_thread::sleep_for(40ms);
  }
  ASSERT_FALSE(n) << "still sending after " << frames << " frames";
  EXPECT_EQ(n.error().text(), "QLC+ 연결 종료");
}

TEST(QLC, AFrameQLCDoesNotTakeGivesUpAfter300ms) {
  FakeQLC server(FakeQLC::Mode::stall);
  // Every channel used, so that each frame carries 512 messages.
  auto bridge = openQLC(server.address(), {{"all", 1, std::string(512, 'D'), 0}});
  ASSERT_TRUE(bridge) << bridge.error().text();
  Frame f{};
  Result<std::size_t> n = 0;
  Duration last{};
  for (int i = 0; i < 100000 && n; ++i) {
    f.fill(static_cast<uint8_t>(i));
    const auto start = Clock::now();
    n = (*bridge)->write(f);
    last = Clock::now() - start;
  }
  ASSERT_FALSE(n) << "the connection never backed up";
  // Under a sanitizer the frames are slow enough that QLC+'s silence (the stalled peer answers
  // no question) may end the connection before it backs up: that is the fault path too.
  if (n.error().text() != "QLC+ 연결 종료") {
    EXPECT_EQ(n.error().text(), systemText(boost::asio::error::timed_out));
    EXPECT_GE(last, 300ms);
    EXPECT_LT(last, 300ms + kLateBy);
  }
  EXPECT_TRUE((*bridge)->close());
}

#ifndef _WIN32
// The fake ends its own blocked read with a shutdown, which Windows does not wake it for.
TEST(QLC, AfterQLCQuitsTheNextFrameFails) {
  FakeQLC server;
  auto bridge = openQLC(server.address(), kPatch);
  ASSERT_TRUE(bridge) << bridge.error().text();
  Output out{*bridge, "qlc"};
  ASSERT_TRUE(send(out, Frame{}));
  ASSERT_TRUE(server.waitFor(8));
  server.drop();
  ASSERT_TRUE(server.waitEnded());
  Status r;
  testing::eventually([&] {
    r = send(out, Frame{});  // nothing changed, nothing to send
    return !r;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "QLC+ 연결 종료");
  auto stopped = stop(out);
  ASSERT_FALSE(stopped) << "the zero frame cannot go out";
  EXPECT_EQ(stopped.error().text(), "QLC+ 연결 종료");
}
#endif

}  // namespace
}  // namespace vedad
