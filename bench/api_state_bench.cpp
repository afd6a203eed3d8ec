// /state as the dashboard polls it, against the real program over loopback: latency with the
// current revision (no show in the reply) and without it (the whole show), for the example
// show and the largest show; and the program's CPU time while one client polls every 90 ms.
// Holds the fixed port: run as `scripts/isolated build/vedad_bench --benchmark_filter=Api`.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "base/json.hpp"
#include "http/api_marker.hpp"
#include "show/show.hpp"
#include "show/show_json.hpp"
#include "show/validate.hpp"

// Starts the real program as a child process and times HTTP requests to it over one TCP
// connection. A Program must exist before its Client, which keeps trying to connect until the
// child listens. Each benchmark then sends one untimed request before measuring. The latency runs
// sort their samples for percentiles, while the polling run compares the child's CPU time before
// and after a paced series of requests. The port and the data folder name are the same for each
// Program here, so two must not live at once.
extern char** environ;

namespace vedad {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using namespace std::chrono_literals;

// Fills each list up to its limit. Looks must be complete before the scenes and presets are built,
// because each of them takes its own copy of the list; the JSON therefore grows with scenes times
// groups.
Show largestShow() {
  Show s = defaults();
  s.Groups = List<std::string>{};
  s.Fixtures = List<Fixture>{};
  s.Looks = List<Look>{};
  s.Scenes = List<Scene>{};
  s.Presets = List<Preset>{};
  s.Cues = List<Cue>{};
  const char* effects[] = {"none", "pulse", "wave", "rainbow", "chase"};
  List<Timing> timings;
  for (int g = 0; g < kMaxGroups; ++g) {
    s.Groups.push_back("그룹 " + std::to_string(g + 1));
    s.Looks.push_back(Look{"#ff8040", 80, 20, effects[g % 5], 60, false});
    timings.push_back(Timing{0, 0});
  }
  for (int i = 0; i < kMaxFixtures; ++i) {
    // Channels run on from 1 without gaps, and groups are dealt round robin: fixture kMaxGroups
    // lands in group 0 again.
    s.Fixtures.push_back(Fixture{"PAR " + std::to_string(i + 1), 1 + i, "D", i % kMaxGroups});
  }
  for (int i = 0; i < kMaxScenes; ++i) {
    s.Scenes.push_back(Scene{"씬 " + std::to_string(i + 1), "sun", s.Looks});
  }
  for (int i = 0; i < kMaxPresets; ++i) {
    s.Presets.push_back(Preset{"프리셋 " + std::to_string(i + 1), s.Looks, timings});
  }
  for (int i = 0; i < kMaxCues; ++i) s.Cues.push_back(Cue{"큐 " + std::to_string(i + 1), 1, 500});
  return s;
}

// The program, started headless on a data folder holding the show.
class Program {
 public:
  // A null show leaves the data folder without a show.json, so the child starts from its own
  // default.
  explicit Program(const Show* show) {
    data_ = std::filesystem::temp_directory_path() / ("vedad-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_ / "Talvik");
    if (show != nullptr) {
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the child starts reading.
      std::ofstream(data_ / "Talvik" / "show.json") << json::encode(toJSON(*show), 2);
    }
    // The program is looked for beside the benchmark's own binary, so the working directory
    // doesn't matter.
    std::string exe =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kr570-vedad");
    std::string env = "TALVIK_DATA=" + data_.string();
    // These arrays hold bare pointers into exe and env, so both strings must stay unchanged until
    // posix_spawn returns. Each array has to end with a null pointer.
    std::vector<char*> argv{exe.data(), const_cast<char*>("--headless"), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", 0, 0);
    posix_spawn(&pid_, exe.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
  }
  ~Program() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The folder goes only after waitpid has reaped the child, so nothing can still be writing
    // into it.
    std::filesystem::remove_all(data_);
  }
  // User and system CPU time so far.
  std::chrono::microseconds cpu() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    // The second field is the command name in parentheses and may itself hold spaces, so splitting
    // starts after the last ')'. From "12 (a b) S 1" this leaves "S 1", whose first word is field
    // 3, where the loop below starts counting.
    std::istringstream fields(s.substr(s.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stol(f);
      if (i == 15) stime = std::stol(f);
    }
    // Clock ticks become microseconds, multiplied first so the division loses little. At 100 ticks
    // a second, 250 ticks give 2,500,000 us, and one tick of 10 ms is the finest step visible.
    return std::chrono::microseconds((utime + stime) * 1000000 / ::sysconf(_SC_CLK_TCK));
  }

 private:
  std::filesystem::path data_;
  pid_t pid_ = -1;
};

// One kept-alive connection, as the dashboard's fetches use.
class Client {
 public:
  Client() {
    // The child needs time to open its port: up to 500 tries 10 ms apart, about 5 s of waiting. If
    // all fail the socket stays closed and the first get() throws.
    for (int i = 0; i < 500; ++i) {
      boost::system::error_code ec;
      socket_.connect({asio::ip::make_address_v4("127.0.0.1"), 45120}, ec);
      if (!ec) return;
      socket_.close();
      std::this_thread::sleep_for(10ms);
    }
  }
  std::size_t get(const std::string& target) {
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1:45120");
    req.set("X-Talvik", kApiMarker);
    http::write(socket_, req);
    // The response is new for each call, but buffer_ is kept, since a read may take in bytes
    // beyond the message it returns.
    http::response<http::string_body> res;
    http::read(socket_, buffer_, res);
    return res.body().size();
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
  boost::beast::flat_buffer buffer_;
};

void latency(benchmark::State& state, bool largest, bool current) {
  Show show = largestShow();
  if (!validate(show)) state.SkipWithError("the largest show does not validate");
  Program program(largest ? &show : nullptr);
  Client client;
  const std::string target = current ? "/state?rev=1" : "/state";
  // This keeps connection setup and the first request's one-off costs out of the samples.
  client.get(target);
  std::vector<double> us;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bytes = client.get(target);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(us.begin(), us.end());
  // With 2000 samples the median is element 1000 and p99 element 1980; with 300 they are elements
  // 150 and 297.
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_ApiStateExampleCurrent(benchmark::State& s) {
  latency(s, false, true);
}
void BM_ApiStateExampleWhole(benchmark::State& s) {
  latency(s, false, false);
}
void BM_ApiStateLargestCurrent(benchmark::State& s) {
  latency(s, true, true);
}
void BM_ApiStateLargestWhole(benchmark::State& s) {
  latency(s, true, false);
}
// Real time is used because this thread mostly waits for the child, and its own CPU time would
// miss that.
BENCHMARK(BM_ApiStateExampleCurrent)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_ApiStateExampleWhole)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_ApiStateLargestCurrent)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_ApiStateLargestWhole)->Iterations(300)->UseRealTime();

// The dashboard's poll: /state with the current revision every 90 ms for 5 s.
void BM_ApiPollingCpu(benchmark::State& state) {
  Program program(nullptr);
  Client client;
  client.get("/state?rev=1");
  for (auto _ : state) {
    auto before = program.cpu();
    auto start = std::chrono::steady_clock::now();
    // Each due time is counted from the previous due time, not from the reply, so a slow reply
    // doesn't stretch the schedule. Polls fall at 0, 90, ... 4950 ms, 56 in all.
    for (auto next = start; next < start + 5s; next += 90ms) {
      std::this_thread::sleep_until(next);
      client.get("/state?rev=1");
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 100 means one core fully busy: 50 ms of CPU over 5 s is 1.
    state.counters["cpu_percent_of_core"] =
        100.0 * std::chrono::duration<double>(program.cpu() - before).count() / seconds;
  }
}
BENCHMARK(BM_ApiPollingCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vedad
