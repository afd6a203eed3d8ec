// The listening task against the fake audio inputs: no input, an input that goes and comes
// back, and the choice kept in music.json.
#include "app/music.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/audio_fake.hpp"
#include "support/temp_dir.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// Waits up to 10 s for the condition on the live state.
template <class F>
bool waitFor(App& app, F condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition(*app.lock())) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(Listening, ReportsNoInputAndListensOnceItIsPluggedIn) {
  test::TempDir dir;
  auto app = newApp(dir / "show.json");
  test::FakeAudio audio;
  {
    auto live = app->lock();
    ASSERT_TRUE(musicCommand(*live, "on"));
    ASSERT_TRUE(chooseMusicInput(*live, "Line In", "stereo"));
  }
  std::jthread task([&](std::stop_token stop) { listenToMusic(*app, audio, stop); });
  ASSERT_TRUE(waitFor(*app, [](Live& l) { return !l.Listen.Fault.empty(); }));
  {
    auto live = app->lock();
    EXPECT_EQ(live->Listen.Fault, "오디오 입력을 찾을 수 없습니다: Line In");
    EXPECT_FALSE(live->Listen.Listening);
    EXPECT_EQ(live->Engine.Tempo.BPM, 120);  // the rest goes on untouched
  }
  // Plugged in: heard at the next look, without a restart; a mono device is never a pair.
  audio.plug({{.Name = "Line In", .Channels = 2, .Default = false}});
  ASSERT_TRUE(waitFor(*app, [](Live& l) { return l.Listen.Listening; }));
  EXPECT_TRUE(app->lock()->Listen.Fault.empty());
  EXPECT_TRUE(audio.lastStereo());
  // Unplugged: reported; back: heard again.
  audio.plug({});
  ASSERT_TRUE(waitFor(*app, [](Live& l) { return l.Listen.Fault == "오디오 입력이 끊겼습니다"; }));
  EXPECT_FALSE(app->lock()->Listen.Listening);
  audio.plug({{.Name = "Line In", .Channels = 2, .Default = false}});
  ASSERT_TRUE(waitFor(*app, [](Live& l) { return l.Listen.Listening; }));
  EXPECT_EQ(audio.opens(), 2);
  // Off: the input is let go.
  ASSERT_TRUE(musicCommand(*app->lock(), "off"));
  ASSERT_TRUE(waitFor(*app, [](Live& l) { return !l.Listen.Listening && l.Listen.Fault.empty(); }));
}

TEST(Listening, KeepsTheChoiceBesideTheOutput) {
  test::TempDir dir;
  {
    auto app = newApp(dir / "show.json");
    auto live = app->lock();
    ASSERT_TRUE(chooseMusicInput(*live, "USB Audio (ALSA)", "mono"));
    ASSERT_TRUE(musicCommand(*live, "on"));
    EXPECT_FALSE(chooseMusicInput(*live, "x", "both"));
    EXPECT_FALSE(musicCommand(*live, "louder"));
  }
  auto app = newApp(dir / "show.json");
  auto live = app->lock();
  EXPECT_EQ(live->Listen.Device, "USB Audio (ALSA)");
  EXPECT_FALSE(live->Listen.Stereo);
  EXPECT_TRUE(live->Engine.Music.On);
  // A hand-broken file is ignored.
  std::ofstream(dir / "music.json") << "{\"On\": 3}";
  auto again = newApp(dir / "show.json");
  EXPECT_FALSE(again->lock()->Engine.Music.On);
}

}  // namespace
}  // namespace vedad
