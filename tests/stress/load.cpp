// The program under load and faults, from outside, over loopback: it runs the real program
// with a descriptor limit of 256 and a pseudo-terminal listed as a USB adapter (in a private
// mount namespace), drives the output in "pro" framing, and checks what a show cannot
// afford to lose: the program keeps serving, the frames keep flowing, the memory stays bounded.
// Prints its timing figures (frame gaps, poll times) without judging them, since they follow
// the machine's speed and load; the frame clock's timing is bench/frame_clock_bench's.
// Ends with 1 when a check fails.
//
//   vedad_load <program>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "platform/serial_port.hpp"
#include "remote/signature.hpp"
#include "show/show_json.hpp"
#include "support/largest_show.hpp"
#include "support/usb_adapter.hpp"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const tcp::endpoint kServer(asio::ip::make_address_v4("127.0.0.1"), 45120);
// That is 513 bytes of data plus 5 of framing. The reader thread splits the byte stream by this
// size alone and does not look at the content, so a message of another length would skew both the
// frame count and the gaps.
constexpr std::size_t kProFrame = 518;  // one "pro" message of 513 channels
constexpr std::size_t kMiB = 1024 * 1024;

bool failed = false;

// A miss is only remembered, and the run goes on to the next phase. `failed` is not reset, so a
// later success cannot hide an earlier miss. The flush keeps the lines already printed if the run
// hangs afterwards.
void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) failed = true;
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Content-Length is sent even for an empty body, so the end of each request is clear when several
// are joined into one burst. Without a Connection header an HTTP/1.1 connection stays open between
// them.
std::string request(const std::string& method, const std::string& target,
                    const std::string& body = {}) {
  std::string r = method + " " + target +
                  " HTTP/1.1\r\nHost: 127.0.0.1:45120\r\nX-Talvik: 1\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n";
  return r + body;
}

// One request on a fresh connection; the status (0 when none came) and the time it took; the
// reply's body into body when given.
std::pair<int, Clock::duration> call(const std::string& raw, std::string* body = nullptr) {
  auto start = Clock::now();
  asio::io_context io;
  tcp::socket s(io);
  boost::system::error_code ec;
  s.connect(kServer, ec);
  if (ec) return {0, Clock::now() - start};
  asio::write(s, asio::buffer(raw), ec);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(s, buffer, res, ec);
  if (ec) return {0, Clock::now() - start};
  if (body != nullptr) *body = res.body();
  return {res.result_int(), Clock::now() - start};
}

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is 6 characters long; stol skips the blanks after it and stops at the unit. With
    // no such line, as when the process is gone, the result is -1.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// The pseudo-terminal's master: each "pro" message that arrives is one frame; the longest
// gap between two is measured while `measuring` is set.
struct Frames {
  int master = -1;
  // These are written by one thread while the other reads them, hence the atomics. `master` is a
  // plain int and has to be set before start().
  std::atomic<bool> measuring = false, stop = false;
  std::atomic<long> count = 0;
  std::atomic<double> longestMs = 0;
  std::thread reader;

  void start() {
    reader = std::thread([this] {
      std::vector<uint8_t> buf(65536);
      std::size_t partial = 0;
      // The zero time point means that no frame has been seen yet, so the first frame has no gap
      // to measure.
      Clock::time_point last{};
      while (!stop) {
        pollfd p{master, POLLIN, 0};
        // The 20 ms limit lets the thread notice `stop` even when no data comes.
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t n = ::read(master, buf.data(), buf.size());
        // With no slave end open, poll returns at once with a hang-up and the read fails; the
        // short sleep keeps that from becoming a busy loop.
        if (n <= 0) {
          ::usleep(2000);
          continue;
        }
        auto now = Clock::now();
        partial += static_cast<std::size_t>(n);
        // One read may hold several frames or only part of one. After a read of 1200 bytes two
        // frames are counted and 164 bytes stay in `partial` for the next read. Both frames get
        // the same time, so the gap between them is 0.
        while (partial >= kProFrame) {
          partial -= kProFrame;
          ++count;
          if (measuring && last != Clock::time_point{}) {
            double gap = ms(now - last);
            if (gap > longestMs) longestMs = gap;
          }
          // Updated even when nothing is being measured, so the first gap after begin() runs from
          // the last frame before it.
          last = now;
        }
      }
    });
  }
  // Starts a phase. Only the gap depends on `measuring`; `count` goes on rising with each frame
  // and is put back to zero here.
  void begin() {
    longestMs = 0;
    count = 0;
    measuring = true;
  }
  // Destroying a thread that can still be joined would end the process. The early returns in main
  // come before start(), when there is no thread to join.
  ~Frames() {
    stop = true;
    if (reader.joinable()) reader.join();
  }
};

// n connections opened at once and held for `hold`; how many connected.
int holdConnections(int n, Clock::duration hold, bool sendNothing = true) {
  // Declared before the sockets and so destroyed after them, as they refer to it.
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> sockets;
  // This may exceed the program's descriptor limit: the kernel completes connections waiting in
  // the listen queue before the program accepts them.
  std::atomic<int> connected = 0;
  for (int i = 0; i < n; ++i) {
    sockets.push_back(std::make_unique<tcp::socket>(io));
    sockets.back()->async_connect(kServer, [&](boost::system::error_code ec) {
      if (!ec) ++connected;
    });
  }
  (void)sendNothing;
  // The handlers run only in here, on this thread. A connect still pending when the time is up is
  // not counted.
  io.run_for(hold);
  return connected;
}

// Clients that each send `depth` pipelined polls, read the replies and connect again, until
// `until`. Counts the replies.
long pipeline(int clients, int depth, Clock::time_point until) {
  asio::io_context io;
  std::atomic<long> replies = 0;
  std::string burst;
  // All clients send this one string and only read it, so it has to be complete before the threads
  // start.
  for (int i = 0; i < depth; ++i) burst += request("GET", "/state");
  for (int c = 0; c < clients; ++c) {
    // co_spawn gets the lambda itself and keeps it alive for as long as the coroutine runs. What
    // it captures by reference stays valid because the threads are joined before this function
    // returns.
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          boost::system::error_code ec;
          // Errors land in `ec` instead of being thrown; an exception would end the client at its
          // first refused connection. Each operation sets `ec` afresh, so a failed write also
          // skips the read loop below.
          auto token = asio::redirect_error(asio::use_awaitable, ec);
          // The time is checked only between connections, so a burst under way at the deadline is
          // still read to its end.
          while (Clock::now() < until) {
            tcp::socket s(io);
            co_await s.async_connect(kServer, token);
            if (ec) continue;
            co_await asio::async_write(s, asio::buffer(burst), token);
            // Shared by all replies of a connection: one read can bring in the start of the next
            // reply, and those bytes have to stay for the next round.
            boost::beast::flat_buffer buffer;
            for (int i = 0; i < depth && !ec; ++i) {
              http::response<http::string_body> res;
              co_await http::async_read(s, buffer, res, token);
              if (!ec) ++replies;
            }
          }
        },
        asio::detached);
  }
  std::vector<std::thread> threads;
  // The clients yield the processor to the program and to the frame reader, so that what is
  // measured is the program's own delay, not the machine being full.
  for (int i = 0; i < 2; ++i) {
    // On Linux the nice value belongs to a thread, so passing the thread's own id lowers these two
    // only, and the frame reader keeps its priority.
    threads.emplace_back([&] {
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
      io.run();
    });
  }
  // run() returns once the last client has finished, so the count is final after the joins.
  for (auto& t : threads) t.join();
  return replies;
}

// One request to another address; the status and the body.
std::pair<int, std::string> callAt(const tcp::endpoint& to, const std::string& raw) {
  asio::io_context io;
  tcp::socket s(io);
  boost::system::error_code ec;
  s.connect(to, ec);
  if (ec) return {0, {}};
  asio::write(s, asio::buffer(raw), ec);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(s, buffer, res, ec);
  if (ec) return {0, {}};
  return {res.result_int(), res.body()};
}

struct Device {
  std::string Id, Secret;
  uint64_t Counter = 1;
  std::string sign(const std::string& method, const std::string& target, const std::string& host,
                   const std::string& payload = {}) {
    ++Counter;
    return method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nX-Vedad-Device: " + Id +
           "\r\nX-Vedad-Counter: " + std::to_string(Counter) + "\r\nX-Vedad-Signature: " +
           vedad::macHex(Secret, vedad::signedText(method, target, Counter, payload)) +
           "\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n" + payload;
  }
};

// The phone remote under load, on an address of a veth pair made here (the run is inside a
// private network namespace): idle phones holding connections, busy phones polling signed,
// and strangers sending unsigned requests, while the dashboard polls over loopback.
void remoteLoad(Frames& frames, const std::function<bool()>& alive) {
  const int id = ::getpid() % 100000;
  const std::string address = "10.234." + std::to_string(1 + ::getpid() % 250) + ".1";
  const std::string a = "lra" + std::to_string(id), b = "lrb" + std::to_string(id);
  const bool made =
      std::system(("ip link add " + a + " type veth peer name " + b + " && ip addr add " + address +
                   "/24 dev " + a + " && ip link set " + a + " up && ip link set " + b + " up")
                      .c_str()) == 0;
  check(made, "a veth pair with the address " + address);
  if (!made) return;
  const tcp::endpoint remote(asio::ip::make_address_v4(address), 45121);
  const std::string host = address + ":45121";
  const std::string on = R"({"Op":"configure","Enabled":true,"Port":45121})";
  check(call(request("POST", "/remote", on)).first == 200, "the remote is switched on");

  // Paired phones, one per busy client.
  std::vector<Device> phones;
  for (int i = 0; i < 8; ++i) {
    auto [code, reply] = callAt(
        kServer,
        request("POST", "/remote", R"({"Op":"pair","Name":"폰 )" + std::to_string(i) + "\"}"));
    auto at = reply.find("/#");
    if (code != 200 || at == std::string::npos) break;
    std::string fragment = reply.substr(at + 2, 16 + 1 + 64);
    Device d{fragment.substr(0, 16), fragment.substr(17)};
    if (callAt(remote, d.sign("POST", "/pair", host)).first == 200) phones.push_back(d);
  }
  check(phones.size() == 8, "8 phones pair");

  {
    frames.begin();
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> idle;
    std::atomic<int> connected = 0;
    for (int i = 0; i < 500; ++i) {
      idle.push_back(std::make_unique<tcp::socket>(io));
      idle.back()->async_connect(remote, [&](boost::system::error_code ec) {
        if (!ec) ++connected;
      });
    }
    io.run_for(1s);
    // The connections stay open for 2 s while the dashboard polls, so the gap covers frames.
    Clock::duration slowest{};
    int code = 200;
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(400ms);
      auto [c, took] = call(request("GET", "/state"));
      if (c != 200) code = c;
      slowest = std::max(slowest, took);
    }
    int phone = callAt(remote, phones.empty() ? "" : phones[0].sign("GET", "/state", host)).first;
    frames.measuring = false;
    std::printf(
        "     500 idle phone connections (%d connected): slowest of 5 dashboard polls %.1f ms, "
        "a signed phone poll %d, %ld frames, longest frame gap %.1f ms\n",
        connected.load(), ms(slowest), phone, frames.count.load(), frames.longestMs.load());
    check(code == 200, "the dashboard polls beside idle phones");
    check(frames.count > 0, "frames went on beside idle phones");
  }

  {
    frames.begin();
    const auto until = Clock::now() + 5s;
    std::atomic<long> signedReplies = 0, refused = 0;
    std::vector<std::thread> clients;
    for (Device& d : phones) {
      clients.emplace_back([&, d]() mutable {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        while (Clock::now() < until) {
          if (callAt(remote, d.sign("GET", "/state?rev=0&stage=1", host)).first == 200) {
            ++signedReplies;
          }
        }
      });
    }
    for (int i = 0; i < 8; ++i) {
      clients.emplace_back([&] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        const std::string stranger = "GET /state HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        while (Clock::now() < until) {
          if (callAt(remote, stranger).first == 403) ++refused;
        }
      });
    }
    Clock::duration slowest{};
    int code = 200;
    while (Clock::now() < until) {
      auto [c, took] = call(request("GET", "/state"));
      if (c != 200) code = c;
      slowest = std::max(slowest, took);
      std::this_thread::sleep_for(90ms);
    }
    for (auto& t : clients) t.join();
    frames.measuring = false;
    std::printf(
        "     8 busy phones and 8 strangers for 5 s: %ld signed replies, %ld refused, %ld "
        "frames, longest frame gap %.1f ms, slowest dashboard poll %.1f ms\n",
        signedReplies.load(), refused.load(), frames.count.load(), frames.longestMs.load(),
        ms(slowest));
    check(alive() && signedReplies > 0 && refused > 0, "busy phones are served, strangers refused");
    check(frames.count > 0, "frames went on under busy phones");
    check(code == 200, "the dashboard keeps polling under busy phones");
  }
  check(std::system(("ip link del " + a).c_str()) == 0, "the veth pair is removed");
}

// Polls on fresh connections every 20 ms while `busy` runs: the slowest, how many took over
// 100 ms, and how many there were (failures count as slow).
struct Polls {
  double slowestMs = 0;
  int over100 = 0, total = 0;
};
template <class F>
Polls pollWhile(F busy) {
  Polls p;
  std::atomic<bool> done = false;
  std::thread poller([&] {
    while (!done) {
      auto [code, took] = call(request("GET", "/state"));
      ++p.total;
      if (code != 200 || took > 100ms) ++p.over100;
      p.slowestMs = std::max(p.slowestMs, ms(took));
      std::this_thread::sleep_for(20ms);
    }
  });
  busy();
  done = true;
  poller.join();
  return p;
}

// A peer on 127.0.0.1:port that accepts connections and never answers.
int silentListener(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vedad_load <program>\n");
    return 2;
  }
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  own.rlim_cur = own.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_cur < 3000) {
    std::fprintf(stderr, "needs 3000 descriptors for its own connections, has %lu\n",
                 static_cast<unsigned long>(own.rlim_cur));
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);

  // A pseudo-terminal listed as a USB adapter, seen only in this mount namespace.
  if (const vedad::Status devices = vedad::testing::privateDevices(); !devices) {
    std::fprintf(stderr, "%s\n", devices.error().text().c_str());
    return 2;
  }
  Frames frames;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&frames.master, &slave, name, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "pseudo-terminal: %s\n", std::strerror(errno));
    return 2;
  }
  if (const vedad::Status plugged = vedad::testing::plugAdapter(name, "ttyUSB3"); !plugged) {
    std::fprintf(stderr, "%s\n", plugged.error().text().c_str());
    return 2;
  }
  ::close(slave);
  const auto listed = vedad::platform::ports();
  const std::string port = vedad::testing::kAdapterById;
  if (std::find(listed.begin(), listed.end(), port) == listed.end()) {
    std::fprintf(stderr, "the pseudo-terminal is not listed as %s\n", port.c_str());
    return 2;
  }
  ::fcntl(frames.master, F_SETFL, ::fcntl(frames.master, F_GETFL) | O_NONBLOCK);
  frames.start();

  const fs::path data = fs::temp_directory_path() / ("vedad-stress-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  // The same run while the program listens to music: VEDAD_STRESS_MUSIC holds the music.json to
  // start with (an input that plays, such as a JACK client).
  const char* music = std::getenv("VEDAD_STRESS_MUSIC");
  if (music != nullptr) {
    fs::create_directories(data / "Talvik");
    std::ofstream(data / "Talvik" / "music.json") << music;
  }
  // 50 copies of the largest show, for the backup listings below.
  const std::string largest = vedad::showFileText(vedad::testing::largestShow());
  fs::create_directories(data / "Talvik" / "backups");
  for (int i = 0; i < 50; ++i) {
    char copy[64];
    std::snprintf(copy, sizeof copy, "show-2026-12-20-%02d%02d.json", 8 + i / 60, i % 60);
    std::ofstream(data / "Talvik" / "backups" / copy, std::ios::binary) << largest;
  }
  pid_t program = ::fork();
  if (program == 0) {
    rlimit limit{256, 256};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::setenv("TALVIK_DATA", data.c_str(), 1);
    ::execl(argv[1], argv[1], "--headless", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto alive = [&] { return ::waitpid(program, nullptr, WNOHANG) == 0; };
  // Generous waits for what must happen eventually: a loaded machine may be slow to start.
  auto eventually = [](auto check) {
    for (auto until = Clock::now() + 60s; Clock::now() < until;) {
      if (check()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  check(eventually([&] { return alive() && call(request("GET", "/state")).first == 200; }),
        "the program answers (descriptor limit 256)");
  const std::string start = R"({"Op":"start","Port":")" + port + R"(","Mode":"pro"})";
  check(call(request("POST", "/api", start)).first == 200, "the output starts on " + port);
  check(eventually([&] { return frames.count > 0; }), "frames arrive");
  // With music, its figures count only if the music leads the tempo throughout.
  auto musicLeads = [&] {
    std::string body;
    if (call(request("GET", "/state"), &body).first != 200) return false;
    return body.find(R"("Source":"music")") != std::string::npos;
  };
  if (music != nullptr) check(eventually(musicLeads), "the music leads the tempo");

  {
    frames.begin();
    int connected = holdConnections(1000, 1500ms);
    auto [code, took] = call(request("GET", "/state"));
    std::printf("     1000 connection attempts: %d connected; then a poll: %d in %.1f ms\n",
                connected, code, ms(took));
    check(alive() && code == 200, "1000 connections at a limit of 256 descriptors: still serving");
    std::printf("     longest frame gap meanwhile %.1f ms\n", frames.longestMs.load());
    check(frames.count > 0, "frames went on meanwhile");
  }

  {
    frames.begin();
    long replies = pipeline(500, 40, Clock::now() + 5s);
    frames.measuring = false;
    std::printf(
        "     500 pipelining clients for 5 s: %ld replies, %ld frames, longest gap %.1f ms\n",
        replies, frames.count.load(), frames.longestMs.load());
    check(alive() && replies > 0, "500 pipelining clients are served");
    check(frames.count > 0, "frames went on under the burst");
  }

  {
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> idle;
    int connected = 0;
    for (int i = 0; i < 2000; ++i) {
      idle.push_back(std::make_unique<tcp::socket>(io));
      idle.back()->async_connect(kServer, [&](boost::system::error_code ec) {
        if (!ec) ++connected;
      });
    }
    io.run_for(1s);
    std::this_thread::sleep_for(300ms);
    Clock::duration slowest{};
    int code = 200;
    for (int i = 0; i < 5; ++i) {
      auto [c, took] = call(request("GET", "/state"));
      if (c != 200) code = c;
      slowest = std::max(slowest, took);
    }
    std::printf("     2000 idle connections (%d connected): slowest of 5 polls %.1f ms\n",
                connected, ms(slowest));
    check(code == 200, "polls beside 2000 idle connections are answered");
  }

  {
    // Eight clients listing the backups in a loop: slow work, which must not make a poll wait.
    frames.begin();
    std::atomic<long> listings = 0;
    Polls p = pollWhile([&] {
      std::vector<std::thread> listers;
      const auto until = Clock::now() + 5s;
      for (int i = 0; i < 8; ++i) {
        listers.emplace_back([&] {
          while (Clock::now() < until) {
            if (call(request("GET", "/backups")).first == 200) ++listings;
          }
        });
      }
      for (auto& t : listers) t.join();
    });
    frames.measuring = false;
    std::printf(
        "     8 clients listing 50 backups (%zu KB each) for 5 s: %ld listings; polls: %d, "
        "slowest %.1f ms, %d over 100 ms; longest frame gap %.1f ms\n",
        largest.size() / 1000, listings.load(), p.total, p.slowestMs, p.over100,
        frames.longestMs.load());
    check(alive() && listings > 0, "the backups are listed");
  }

  {
    // An OLA start against a daemon that accepts and never answers waits 2 s for it; the
    // polls meanwhile do not.
    const int olad = silentListener(9010);
    check(olad >= 0, "a silent stand-in for olad on 9010");
    check(call(request("POST", "/api", R"({"Op":"stop"})")).first == 200, "the output stops");
    int code = 0;
    Clock::duration took{};
    Polls p = pollWhile([&] {
      std::tie(code, took) = call(request("POST", "/api", R"({"Op":"start","Mode":"ola"})"));
    });
    std::printf(
        "     an OLA start against a silent olad: %d after %.0f ms; polls meanwhile: %d, "
        "slowest %.1f ms, %d over 100 ms\n",
        code, ms(took), p.total, p.slowestMs, p.over100);
    check(code == 400 && took > 1500ms, "the start fails after waiting for olad");
    ::close(olad);
    check(call(request("POST", "/api", start)).first == 200, "the output starts again");
  }

  {
    std::this_thread::sleep_for(300ms);
    const long before = residentKiB(program);
    // Two kinds of 16 MiB body: one long string (key pictures) and many small values (a show).
    std::string art = R"({"Op":"panelArtV7","Art":1,"Images":[")";
    art += std::string(16 * kMiB - art.size() - 3, 'A') + "\"]}";
    std::string show = R"({"Op":"config","Rev":1,"Config":{"Fixtures":[)";
    while (show.size() < 16 * kMiB - 64) show += "[1,2,3,4,5,6,7,8],";
    show += "[]]}}";
    // Sends the bodies at once; the replies and the peak resident size meanwhile, in KiB.
    auto measure = [&](std::vector<const std::string*> bodies) {
      std::atomic<long> peak = residentKiB(program);
      std::atomic<bool> done = false;
      std::thread sampler([&] {
        while (!done) {
          peak = std::max(peak.load(), residentKiB(program));
          std::this_thread::sleep_for(2ms);
        }
      });
      std::vector<int> codes(bodies.size());
      std::vector<std::thread> senders;
      for (std::size_t i = 0; i < bodies.size(); ++i) {
        senders.emplace_back(
            [&, i] { codes[i] = call(request("POST", "/api", *bodies[i])).first; });
      }
      for (auto& t : senders) t.join();
      std::this_thread::sleep_for(300ms);
      done = true;
      sampler.join();
      std::string seen;
      for (int c : codes) seen += fmt::format(" {}", c);
      return std::pair{seen, peak.load()};
    };
    auto [fourCodes, four] = measure({&art, &show, &art, &show});
    auto [artCodes, artPeak] = measure({&art});
    auto [showCodes, showPeak] = measure({&show});
    // The memory goes back after the reply, on the server's own time.
    long after = residentKiB(program);
    const bool returned = eventually([&] {
      after = residentKiB(program);
      return after - before < 20 * 1024;
    });
    std::printf(
        "     16 MiB bodies, resident %ld MiB before: four at once (replies%s) peak %ld MiB; "
        "pictures alone (%s) %ld MiB; a show alone (%s) %ld MiB; %ld MiB after\n",
        before / 1024, fourCodes.c_str(), four / 1024, artCodes.c_str(), artPeak / 1024,
        showCodes.c_str(), showPeak / 1024, after / 1024);
    const long peak = std::max({four, artPeak, showPeak});
    check(peak < 150 * 1024, "16 MiB bodies (four at once) stay under 150 MiB resident");
    check(std::max(artPeak, showPeak) - before < 4 * 16 * 1024 + 8 * 1024,
          "decoding a body takes at most about 4 times its size");
    check(returned, "the memory goes back after the large requests");
  }

  remoteLoad(frames, alive);

  check(alive() && call(request("GET", "/state")).first == 200, "the program still answers");
  if (music != nullptr) check(musicLeads(), "the music still leads the tempo");
  ::kill(program, SIGTERM);
  ::waitpid(program, nullptr, 0);
  fs::remove_all(data);
  return failed ? 1 : 0;
}
