// The live path of the music tempo through a real audio server: JACK with its dummy driver
// (these machines have no sound card), a player client that loops a rendered piece, and the
// program listening to it through PortAudio's JACK host.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "midi/jack_server.hpp"
#include "support.hpp"
#include "support/process.hpp"
#include "support/spawn.hpp"
#include "support/temp_dir.hpp"

namespace vedad::test {
namespace {

using namespace std::chrono_literals;

// A helper process, ended with SIGTERM at the end of the test.
class Helper {
 public:
  Helper(std::vector<std::string> args, const std::string& log) {
    testing::spawnLogged(pid_, std::move(args), log);
  }
  ~Helper() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Polls the state until the condition holds, for up to limit.
bool waitForState(const std::function<bool(const boost::json::object&)>& condition,
                  std::chrono::seconds limit, boost::json::object& last) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    Reply r = call(45120, "GET", "/state", pageHeaders());
    if (r.status == 200) {
      last = stateOf(r).as_object();
      if (condition(last)) return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(ProcessMusic, TheTempoFollowsThePieceAndATapTakesOver) {
  if (std::system("command -v jackd >/dev/null && command -v fluidsynth >/dev/null") != 0) {
    GTEST_SKIP() << "jackd or fluidsynth missing";
  }
  TempDir dir;
  // 100 BPM, rendered as 44.1 kHz 16-bit stereo, the rate the server runs at.
  ASSERT_EQ(std::system(
                (std::string(VEDAD_SOURCE_DIR) + "/bench/music/render " + dir.path() + " rock-100")
                    .c_str()),
            0);
  // A server of this run's own at the pieces' rate, so parallel runs never meet; no client
  // starts one of its own.
  JackServer jack(44100, 512);
  ASSERT_TRUE(jack.ready());
  const std::string server = jack.name();
  Helper player({std::string(VEDAD_SOURCE_DIR) + "/tests/audio/jack-play", dir / "rock-100.wav"},
                dir / "play.log");
  for (int i = 0; i < 100 && readAll(dir / "play.log").find("playing") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(readAll(dir / "play.log").find("playing"), std::string::npos)
      << readAll(dir / "play.log");

  TempDir data;
  std::filesystem::create_directories(data.path() + "/Talvik");
  std::ofstream(data.path() + "/Talvik/music.json")
      << R"j({"On":true,"Device":"vedadplay (JACK Audio Connection Kit)","Stereo":true})j";
  testing::Process program({"--headless"},
                           {{"TALVIK_DATA", data.path()}, {"JACK_DEFAULT_SERVER", server}});
  ASSERT_TRUE(program.waitForError("http://127.0.0.1:45120/")) << program.err();

  auto tempo = [](const boost::json::object& s) { return s.at("Panel").at("Tempo").as_object(); };
  boost::json::object state;
  const bool followed = waitForState(
      [&](const boost::json::object& s) {
        return tempo(s).at("Source") == "music" && tempo(s).at("BPM") == 100;
      },
      20s, state);
  ASSERT_TRUE(followed) << boost::json::serialize(state) << program.err();
  EXPECT_EQ(state.at("Music").at("Listening"), true);
  EXPECT_GE(state.at("Music").at("Confidence").as_double(), 0.35);

  // Four taps about 400 ms apart. The program times them on arrival, so the tempo it takes lies
  // between the bounds the sends and replies here give.
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> sent, answered;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) std::this_thread::sleep_for(400ms);
    sent.push_back(Clock::now());
    ASSERT_EQ(post(45120, R"({"Op":"trigger","Key":"tap"})").status, 200);
    answered.push_back(Clock::now());
  }
  double shortest = 1e9, longest = 0;
  for (int k = 1; k < 4; ++k) {
    shortest = std::min(shortest, std::chrono::duration<double>(sent[k] - answered[k - 1]).count());
    longest = std::max(longest, std::chrono::duration<double>(answered[k] - sent[k - 1]).count());
  }
  ASSERT_LT(longest, 2.0) << "the taps were too far apart to make a sequence";
  const int slowest = static_cast<int>(std::floor(60 / longest));
  const int fastest = static_cast<int>(std::ceil(60 / shortest));
  // A look at the state is judged only when it was answered before the taps could expire (2 s
  // after the last arrived, which was after it was sent).
  auto look = [&] {
    state = stateOf(call(45120, "GET", "/state", pageHeaders())).as_object();
    return Clock::now() - sent.back() < 2s;
  };
  if (look()) {
    const int64_t tapped = tempo(state).at("BPM").as_int64();
    EXPECT_EQ(tempo(state).at("Source"), "tap");
    EXPECT_GE(tapped, slowest);
    EXPECT_LE(tapped, fastest);
    EXPECT_NE(tapped, 100);
    // While the taps last, the music's beats leave the tapped tempo alone.
    while (look()) {
      EXPECT_EQ(tempo(state).at("Source"), "tap");
      EXPECT_EQ(tempo(state).at("BPM"), tapped);
      std::this_thread::sleep_for(100ms);
    }
  }
  // The taps expire 2 s after the last: the music leads again.
  EXPECT_TRUE(waitForState(
      [&](const boost::json::object& s) {
        return tempo(s).at("Source") == "music" && tempo(s).at("BPM") == 100;
      },
      10s, state))
      << boost::json::serialize(state);
}

}  // namespace
}  // namespace vedad::test
