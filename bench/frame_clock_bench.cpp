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
#include <thread>
#include <vector>

#include "core/frame_clock.hpp"
#include "dmx/output.hpp"
#include "platform/serial_port.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

double threadSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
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
  ports.scan = [&] { return std::vector<std::string>{name}; };
  ports.open = platform::openPort;
  auto app = newApp("", std::move(ports));
  {
    auto live = app->lock();
    if (!startOutput(*live, name, "open")) {
      state.SkipWithError("the port does not open");
      return;
    }
    live->Engine.Black = false;
  }

  for (auto _ : state) {
    std::atomic<double> clockCPU{0};
    std::stop_source stop;
    std::thread clock([&] {
      clockid_t cpu;
      pthread_getcpuclockid(pthread_self(), &cpu);
      const double before = threadSeconds(cpu);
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
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      const Instant now = Clock::now();
      const std::size_t before = bytes / kFrameSize;
      bytes += static_cast<std::size_t>(n);
      for (std::size_t k = before; k < bytes / kFrameSize; ++k) arrivals.push_back(now);
    }
    stop.request_stop();
    clock.join();

    std::vector<double> off;  // |period - 40 ms| in microseconds
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      const double period =
          std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count();
      off.push_back(std::abs(period - 40000.0));
    }
    std::sort(off.begin(), off.end());
    auto at = [&](double q) {
      return off.empty() ? 0.0
                         : off[static_cast<std::size_t>(q * static_cast<double>(off.size() - 1))];
    };
    state.counters["frames"] = static_cast<double>(arrivals.size());
    state.counters["median_off_us"] = at(0.5);
    state.counters["p99_off_us"] = at(0.99);
    state.counters["max_off_us"] = off.empty() ? 0.0 : off.back();
    state.counters["clock_cpu_pct"] =
        100.0 * clockCPU / std::chrono::duration<double>(length).count();
  }

  auto live = app->lock();
  stop(*live);
  ::close(slave);
  ::close(master);
}

BENCHMARK(BM_FramePeriodOnPty)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace vedad
