// The frame clock driving a real serial port (a pseudo-terminal) in "open" mode for 20 s:
// how evenly frames arrive on the master, and what the clock costs in CPU.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/frame_clock.hpp"
#include "app/output_control.hpp"
#include "dmx/serial.hpp"
#include "platform/serial_port.hpp"
#include "platform/thread_priority.hpp"
#include "support/outputs.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// Given a thread's CPU clock, this counts only the time that thread spent running, so waiting
// between ticks adds nothing.
double threadSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The real port, noting when each frame is handed to it: the clock's own precision, apart from
// how the pseudo-terminal delivers it.
class TimedPort final : public Serial {
 public:
  explicit TimedPort(SerialPtr inner) : inner_(std::move(inner)) {}
  Status sendBreak() override { return inner_->sendBreak(); }
  Status close() override { return inner_->close(); }
  Result<std::size_t> write(std::span<const uint8_t> bytes) override {
    // Noted before the bytes are passed on, so a write that blocks does not delay its own time
    // stamp. The list has no lock: the benchmark reads it only after joining the clock thread.
    writes.push_back(Clock::now());
    return inner_->write(bytes);
  }
  std::vector<Instant> writes;

 private:
  SerialPtr inner_;
};

// |period - 40 ms| in microseconds, sorted.
std::vector<double> offsets(const std::vector<Instant>& times) {
  // Fewer than two times give an empty list. Periods of 40.12 ms and 39.95 ms give 50 and 120.
  std::vector<double> off;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double period =
        std::chrono::duration<double, std::micro>(times[i] - times[i - 1]).count();
    off.push_back(std::abs(period - 40000.0));
  }
  std::sort(off.begin(), off.end());
  return off;
}

double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  // The index is rounded down, without interpolation: for 500 offsets and q = 0.99, 0.99 * 499 =
  // 494.01 picks entry 494.
  return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}

void BM_FramePeriodOnPty(benchmark::State& state) {
  const auto length = std::chrono::seconds(state.range(0));
  int master = -1, slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  Ports ports;
  ports.Scan = [&] { return std::vector<std::string>{name}; };
  std::shared_ptr<TimedPort> timed;
  // Opens the real port, but keeps a second reference to its wrapper so the write times can be
  // read after the run. The lambdas refer to name and timed, which are declared before app and so
  // outlive it.
  ports.Open = [&](const std::string& port, const std::string& mode) -> Result<SerialPtr> {
    auto opened = platform::openPort(port, mode);
    if (!opened) return opened;
    timed = std::make_shared<TimedPort>(*opened);
    return timed;
  };
  auto app = newApp("", std::move(ports));
  {
    auto live = app->lock();
    if (!test::startNow(*live, name, "open")) {
      state.SkipWithError("the port does not open");
      return;
    }
    live->Engine.Black = false;
  }

  for (auto _ : state) {
    std::atomic<double> clockCPU{0};
    std::stop_source stop;
    std::thread clock([&] {
      // The thread looks up its own CPU clock and reads it before and after the work; the
      // difference is stored before the thread ends, so it is complete once join returns.
      clockid_t cpu;
      pthread_getcpuclockid(pthread_self(), &cpu);
      const double before = threadSeconds(cpu);
      // As the program's clock does; VEDAD_BENCH_NORMAL_PRIORITY=1 measures it without the
      // raised priority, VEDAD_BENCH_DEFAULT_SLACK=1 with the system's default timer slack.
      if (std::getenv("VEDAD_BENCH_DEFAULT_SLACK") == nullptr) platform::preciseTimers();
      if (std::getenv("VEDAD_BENCH_NORMAL_PRIORITY") == nullptr)
        (void)platform::raiseThreadPriority();
      Ticker ticker(kFramePeriod, steadyTickClock(), stop.get_token());
      tick(*app, ticker);
      clockCPU = threadSeconds(cpu) - before;
    });

    // A frame has arrived when another 513 bytes have.
    std::vector<Instant> arrivals;
    std::size_t bytes = 0;
    const Instant end = Clock::now() + length;
    uint8_t buf[4096];
    while (Clock::now() < end) {
      // The 100 ms limit lets the loop check its end time even when no bytes arrive.
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      const Instant now = Clock::now();
      // Frames are counted from the running byte total, since a read may end inside one. With 1000
      // bytes so far, 30 more take 1000 / 513 = 1 to 1030 / 513 = 2, so one arrival is noted. A
      // read that completes two frames notes the same time twice.
      const std::size_t before = bytes / kFrameSize;
      bytes += static_cast<std::size_t>(n);
      for (std::size_t k = before; k < bytes / kFrameSize; ++k) arrivals.push_back(now);
    }
    stop.request_stop();
    clock.join();

    const std::vector<double> off = offsets(arrivals);
    std::vector<Instant> written(timed->writes.begin() + 1,
                                 timed->writes.end());  // after the start
    const std::vector<double> clockOff = offsets(written);
    state.counters["frames"] = static_cast<double>(arrivals.size());
    state.counters["median_off_us"] = quantile(off, 0.5);
    state.counters["p99_off_us"] = quantile(off, 0.99);
    // The list is sorted, so its last entry is the largest; back() needs a list that is not empty.
    state.counters["max_off_us"] = off.empty() ? 0.0 : off.back();
    state.counters["write_median_off_us"] = quantile(clockOff, 0.5);
    state.counters["write_p99_off_us"] = quantile(clockOff, 0.99);
    state.counters["write_max_off_us"] = clockOff.empty() ? 0.0 : clockOff.back();
    // CPU time as a share of one core: 0.2 s over a 20 s run is 1 %.
    state.counters["clock_cpu_pct"] =
        100.0 * clockCPU / std::chrono::duration<double>(length).count();
  }

  auto live = app->lock();
  // The output is stopped before either end of the pseudo-terminal is closed, so it does not lose
  // its line while still in use.
  stopOutput(*live);
  ::close(slave);
  ::close(master);
}

// One iteration already lasts the whole 20 or 60 s. Real time is reported because this thread
// mostly waits in poll while the clock runs on another.
BENCHMARK(BM_FramePeriodOnPty)
    ->Arg(20)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace vedad
