// timer-probe: what the program's own timing gives on this PC. It measures the sleeps the
// DMX break is made of, then (with a port) drives the port for a while exactly as the frame
// clock does: one tick every 40 ms, each sending a frame in the port's framing, and reports
// how long every break took and how far apart the ticks came.
//
//   timer-probe [PORT] [--mode open|pro] [--seconds N]
//
// Without a port only the sleeps and the tick are measured. The exit code is 0 when every
// check passes. The break on the wire itself needs a scope or a DMX tester on the adapter's
// output: this probe sees the time between the calls that start and end it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/frame_clock.hpp"
#include "dmx/framing.hpp"
#include "platform/serial_port.hpp"
#include "platform/sleep.hpp"

namespace {

using namespace std::chrono_literals;
using vedad::Clock;
using vedad::Duration;
using vedad::Instant;

double ms(Duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
  Duration min{}, median{}, p99{}, max{};
  double mean = 0;
};

Stats statsOf(std::vector<Duration> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  s.median = v[v.size() / 2];
  s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  double sum = 0;
  for (auto d : v) sum += ms(d);
  s.mean = sum / static_cast<double>(v.size());
  return s;
}

int failures = 0;

void report(const char* what, const std::vector<Duration>& samples, Duration atLeast,
            Duration atMost) {
  Stats s = statsOf(samples);
  // Never shorter than asked; an odd late wake-up from a busy system is allowed for.
  bool ok = !samples.empty() && s.min >= atLeast && s.p99 <= atMost;
  if (!ok) ++failures;
  std::printf(
      "%-4s %-28s n=%-5zu min %.3f  median %.3f  mean %.3f  p99 %.3f  max %.3f ms"
      "  (allowed: min %.3f, p99 %.3f)\n",
      ok ? "PASS" : "FAIL", what, samples.size(), ms(s.min), ms(s.median), s.mean, ms(s.p99),
      ms(s.max), ms(atLeast), ms(atMost));
}

std::vector<Duration> timeSleeps(Duration d, int n) {
  std::vector<Duration> out;
  for (int i = 0; i < n; ++i) {
    Instant t = Clock::now();
    vedad::platform::sleepAtLeast(d);
    out.push_back(Clock::now() - t);
  }
  return out;
}

// The port as the framing sees it, timing each break and write on the way through.
class TimedSerial final : public vedad::Serial {
 public:
  explicit TimedSerial(vedad::SerialPtr port) : port_(std::move(port)) {}
  vedad::Status sendBreak() override {
    Instant t = Clock::now();
    auto r = port_->sendBreak();
    breaks.push_back(Clock::now() - t);
    return r;
  }
  vedad::Status close() override { return port_->close(); }
  vedad::Result<std::size_t> write(std::span<const uint8_t> bytes) override {
    Instant t = Clock::now();
    auto r = port_->write(bytes);
    writes.push_back(Clock::now() - t);
    return r;
  }
  std::vector<Duration> breaks, writes;

 private:
  vedad::SerialPtr port_;
};

int usage() {
  std::fprintf(stderr, "usage: timer-probe [PORT] [--mode open|pro] [--seconds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port, mode = "open";
  int seconds = 10;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mode" && i + 1 < argc) {
      mode = argv[++i];
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else if (a.starts_with("-")) {
      return usage();
    } else {
      port = a;
    }
  }

  std::printf("ports: ");
  for (const auto& p : vedad::platform::ports()) std::printf("%s ", p.c_str());
  std::printf("\n");

  // The two sleeps of a break: they may run long, never short.
  report("sleep 1 ms (break)", timeSleeps(1ms, 500), 1ms, 3ms);
  report("sleep 100 us (mark after)", timeSleeps(100us, 500), 100us, 2ms);

  std::shared_ptr<TimedSerial> timed;
  vedad::Output out;
  if (!port.empty()) {
    auto opened = vedad::platform::openPort(port, mode);
    if (!opened) {
      std::printf("FAIL open %s (%s): %s\n", port.c_str(), mode.c_str(),
                  opened.error().text().c_str());
      return 1;
    }
    std::printf("opened %s in mode %s\n", port.c_str(), mode.c_str());
    timed = std::make_shared<TimedSerial>(*opened);
    out = vedad::Output{timed, mode};
  }

  // The frame clock's own ticker; channel 1 ramps so a DMX tester shows the frames arrive.
  vedad::Ticker ticker(vedad::kFramePeriod, vedad::steadyTickClock());
  vedad::Frame frame{};
  std::vector<Duration> periods;
  int sendErrors = 0;
  Instant last = ticker.started();
  const int ticks = seconds * 25;
  for (int i = 0; i < ticks; ++i) {
    auto t = ticker.next();
    if (!t) break;
    Instant now = Clock::now();
    periods.push_back(now - last);
    last = now;
    if (timed) {
      frame[1] = static_cast<uint8_t>(i);
      if (auto sent = vedad::send(out, frame); !sent) {
        if (++sendErrors == 1) std::printf("send: %s\n", sent.error().text().c_str());
      }
    }
  }
  // A tick may start up to a few ms late (the system's scheduling), and the next one comes
  // that much sooner, since the deadlines are absolute.
  report("tick period (40 ms)", periods, 35ms, 45ms);
  if (!periods.empty()) {
    double mean = std::chrono::duration<double, std::milli>(last - ticker.started()).count() /
                  static_cast<double>(periods.size());
    bool ok = mean > 39.9 && mean < 40.1;
    if (!ok) ++failures;
    std::printf("%-4s %-28s %.4f ms over %zu ticks\n", ok ? "PASS" : "FAIL", "tick rate (mean)",
                mean, periods.size());
  }
  if (timed) {
    // The break with its mark after: 1 ms and 100 us at least ("pro" adapters make their own).
    if (mode == "open") report("break + mark after break", timed->breaks, 1100us, 5ms);
    report("frame write", timed->writes, 0ms, 300ms);
    if (sendErrors > 0) ++failures;
    std::printf("%-4s %-28s %d of %d frames failed\n", sendErrors == 0 ? "PASS" : "FAIL",
                "frames sent", sendErrors, ticks);
    if (auto closed = vedad::stop(out); !closed) {
      std::printf("close: %s\n", closed.error().text().c_str());
    }
  }
  std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks FAILED");
  return failures == 0 ? 0 : 1;
}
