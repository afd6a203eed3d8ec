// The beat tracker on music rendered from the test set's MIDI files at test time (fluidsynth),
// and the WAV reader on files it must refuse.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>

#include "audio/beat_tracker.hpp"
#include "audio/wav.hpp"
#include "cmd/tempo_command.hpp"
#include "support/temp_dir.hpp"

namespace vedad::audio {
namespace {

// The pieces, rendered once for the whole program.
class Music : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir("vedad-music-");
    const std::string cmd =
        std::string(VEDAD_SOURCE_DIR) + "/bench/music/render " + dir_->path() +
        " rock-100 swing-120 shuffle-88 rock-180 ballad-70 half-170 four-break-126"
        " pop-change-120-128";
    rendered_ = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    if (!rendered_) GTEST_SKIP() << "fluidsynth cannot render the pieces here";
  }

  struct Run {
    std::map<int, double> BPM, Confidence;  // by whole second
    std::vector<double> Beats;
  };
  static Run track(const std::string& name) {
    auto sound = readWav(*dir_ / (name + ".wav"));
    EXPECT_TRUE(sound) << sound.error().text();
    Run run;
    BeatTracker tracker(sound->Rate);
    const auto second = static_cast<std::size_t>(sound->Rate);
    const std::span<const float> all(sound->Mono);
    for (std::size_t at = 0, t = 1; at + second <= all.size(); at += second, ++t) {
      tracker.push(all.subspan(at, second));
      run.BPM[static_cast<int>(t)] = tracker.bpm();
      run.Confidence[static_cast<int>(t)] = tracker.confidence();
      for (double b : tracker.takeBeats()) run.Beats.push_back(b);
    }
    return run;
  }
  // The share of beats at period from first within 70 ms of a beat found, from..to seconds.
  static double matched(const Run& run, double first, double period, double from, double to) {
    int hits = 0, count = 0;
    for (double t = first; t < to; t += period) {
      if (t < from) continue;
      ++count;
      for (double b : run.Beats) {
        if (std::abs(b - t) <= 0.07) {
          ++hits;
          break;
        }
      }
    }
    return count ? static_cast<double>(hits) / count : 0;
  }

  static inline test::TempDir* dir_ = nullptr;
  static inline bool rendered_ = false;
};

TEST_F(Music, FindsTheTempoAtTheRightOctaveWithinEightSeconds) {
  const struct {
    const char* Name;
    double BPM;
  } pieces[] = {
      {"rock-100", 100},
      {"swing-120", 120},
      {"shuffle-88", 88},
      // The onsets repeat as well at half this tempo: the snare falls on its beats.
      {"rock-180", 180},
      // And here as well at twice: the hats play its eighths, the snare every second beat.
      {"ballad-70", 70},
      // A half-time groove: at half its tempo the syncopated kick would fall on a 32nd note.
      {"half-170", 170}};
  for (const auto& p : pieces) {
    SCOPED_TRACE(p.Name);
    const Run run = track(p.Name);
    for (int t = 8; t <= 29; ++t) EXPECT_NEAR(run.BPM.at(t), p.BPM, 1.0) << "at " << t << " s";
    EXPECT_GT(run.Confidence.at(20), 0.5);
    EXPECT_GT(matched(run, 0, 60 / p.BPM, 8, 29), 0.85);
  }
}

TEST_F(Music, HoldsTheTempoThroughABreakAndFindsTheBeatAfter) {
  // Four bars without drums from 11.4 s to 19.0 s.
  const Run run = track("four-break-126");
  for (int t = 8; t <= 39; ++t) EXPECT_NEAR(run.BPM.at(t), 126, 1.0) << "at " << t << " s";
  EXPECT_LT(run.Confidence.at(18), 0.35);
  EXPECT_GT(run.Confidence.at(30), 0.5);
  // From the fifth beat after the break on.
  EXPECT_GT(matched(run, 0, 60.0 / 126, 19.0 + 4 * 60.0 / 126, 39), 0.85);
}

TEST_F(Music, FollowsATempoChange) {
  // 120 BPM until 20 s, then 128.
  const Run run = track("pop-change-120-128");
  EXPECT_NEAR(run.BPM.at(19), 120, 1.0);
  for (int t = 26; t <= 39; ++t) EXPECT_NEAR(run.BPM.at(t), 128, 1.0) << "at " << t << " s";
}

TEST_F(Music, TheTempoCommandPrintsALinePerSecondOfAudio) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(runTempo(*dir_ / "rock-100.wav", out), 0);
  std::rewind(out);
  std::vector<boost::json::object> lines;
  for (char line[65536]; std::fgets(line, sizeof line, out);) {
    lines.push_back(boost::json::parse(line).as_object());
  }
  std::fclose(out);
  ASSERT_EQ(lines.size(), 30u);  // the piece lasts 30 s
  double last = -1;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const boost::json::object& l = lines[k];
    const double t = l.at("t").to_number<double>();
    EXPECT_DOUBLE_EQ(t, static_cast<double>(k + 1));
    const double c = l.at("confidence").to_number<double>();
    EXPECT_TRUE(c >= 0 && c <= 1) << c;
    if (t >= 8) {
      EXPECT_NEAR(l.at("bpm").to_number<double>(), 100, 1) << "at " << t;
    }
    // The beats found during this second of audio, in order; a beat is known shortly after it.
    for (const auto& b : l.at("beats").as_array()) {
      const double at = b.to_number<double>();
      EXPECT_GT(at, last);
      EXPECT_LE(at, t);
      EXPECT_GT(at, t - 1 - 0.2);
      last = at;
    }
  }
  // A file it cannot read: nothing on the output, exit 1 (the message goes to the error output).
  out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(runTempo(*dir_ / "missing.wav", out), 1);
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

TEST(Wav, RefusesWhatItCannotRead) {
  test::TempDir dir;
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  const std::string fmt8 = std::string("fmt ") + std::string("\x10\0\0\0", 4);
  // PCM, 1 channel, 8000 Hz, 16 bits; and the same as a-law (format 6).
  const std::string pcm = std::string("\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 16);
  const std::string alaw = std::string("\x06\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0", 16);
  const std::string riff = std::string("RIFF\0\0\0\0WAVE", 12);
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Says;
  } cases[] = {
      {"text.wav", "hello", "WAV 파일이 아닙니다"},
      {"alaw.wav", riff + fmt8 + alaw + std::string("data\x02\0\0\0\0\0", 10),
       "지원하지 않는 WAV 형식"},
      {"nodata.wav", riff + fmt8 + pcm, "소리 데이터가 없습니다"},
      {"noformat.wav", riff + std::string("data\x02\0\0\0\0\0", 10), "형식 정보가 없습니다"},
  };
  for (const auto& c : cases) {
    auto r = readWav(write(c.Name, c.Bytes));
    ASSERT_FALSE(r) << c.Name;
    EXPECT_NE(r.error().text().find(c.Says), std::string::npos) << r.error().text();
    EXPECT_TRUE(r.error().text().starts_with("WAV 파일을 읽을 수 없습니다"));
  }
  EXPECT_FALSE(readWav(dir / "missing.wav"));
  // A short 16-bit file reads, its samples scaled to -1..1; a data chunk cut short keeps what
  // it holds.
  auto ok =
      readWav(write("ok.wav", riff + fmt8 + pcm + std::string("data\x06\0\0\0\0\x40\0\xc0", 12)));
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->Rate, 8000);
  ASSERT_EQ(ok->Mono.size(), 2u);
  EXPECT_FLOAT_EQ(ok->Mono[0], 0.5f);
  EXPECT_FLOAT_EQ(ok->Mono[1], -0.5f);
}

}  // namespace
}  // namespace vedad::audio
