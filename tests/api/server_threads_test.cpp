// The priority of the server's threads, read from /proc.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server_fixture.hpp"

namespace vedad::test {
namespace {

using namespace std::chrono_literals;

HttpReply ok(const HttpRequest& in) {
  HttpReply r(boost::beast::http::status::ok, in.Message.version());
  r.body() = in.Message.target();
  return r;
}

// The socket thread runs below the frame clock; the workers, which hold the application lock,
// run beside it, so that the clients' threads cannot starve a worker the clock waits for.
TEST(HttpServer, TheSocketThreadRunsBelowTheClockAndTheWorkersBesideIt) {
  auto niceOf = [](const std::string& tid) {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(tid)));
  };
  auto tasks = [] {
    std::vector<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      ids.push_back(task.path().filename().string());
    }
    return ids;
  };
  const std::string self = std::to_string(::gettid());
  const int normal = niceOf(self);
  const std::size_t before = tasks().size();
  Running s(ok, HttpLimits{.Workers = 3, .QuickWorkers = 2});
  int lowered = 0;
  std::size_t started = 0;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       (lowered < 1 || started < 6) && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
    lowered = 0;
    const auto ids = tasks();
    started = ids.size() - before;
    for (const auto& id : ids) {
      if (niceOf(id) > normal) ++lowered;
    }
  }
  EXPECT_EQ(started, 6u) << "the socket thread, three workers and two quick ones";
  EXPECT_EQ(lowered, 1) << "the socket thread alone";
  EXPECT_EQ(niceOf(self), normal);
  EXPECT_EQ(call(s.port, "GET", "/x", {}).status, 200);
}

}  // namespace
}  // namespace vedad::test
