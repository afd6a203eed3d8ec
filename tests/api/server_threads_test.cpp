// The priority of the server's threads, read from /proc.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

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

// The frame clock keeps the normal priority; every thread of the server runs below it.
TEST(HttpServer, ItsThreadsRunBelowTheOneThatStartedIt) {
  auto niceOf = [](const std::string& tid) {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(tid)));
  };
  const std::string self = std::to_string(::gettid());
  const int normal = niceOf(self);
  Running s(ok, HttpLimits{.Workers = 3});
  int lowered = 0;
  for (auto until = std::chrono::steady_clock::now() + 2s;
       lowered < 4 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
    lowered = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      if (niceOf(task.path().filename()) > normal) ++lowered;
    }
  }
  EXPECT_EQ(lowered, 4) << "the socket thread and three workers";
  EXPECT_EQ(niceOf(self), normal);
  EXPECT_EQ(call(s.port, "GET", "/x", {}).status, 200);
}

}  // namespace
}  // namespace vedad::test
