// The server itself: its read limits, its bound on connections and on large bodies (the
// priority of its threads: server_threads_test).
#include "http/http_server.hpp"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>

#include "server_fixture.hpp"
#include "support/timing.hpp"

namespace vedad::test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Echoing the target lets each test see which request a reply belongs to.
HttpReply ok(const HttpRequest& in) {
  HttpReply r(http::status::ok, in.Message.version());
  r.body() = in.Message.target();
  return r;
}

TEST(HttpServer, SlowRequestIsCutOffAtTheReadLimit) {
  // Short limits keep the test quick. Both unfinished requests go quiet after their last byte, so
  // the server has to end the wait.
  HttpLimits limits{200ms, 300ms, 1024};
  Running s(ok, limits);
  struct {
    const char* what;
    std::string sent;
  } const cases[] = {
      {"head never finished", "GET / HTTP/1.1\r\nHost: x\r\n"},
      {"body never finished", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Before the server can start waiting, so that no limit ends before it is due.
    auto start = std::chrono::steady_clock::now();
    asio::ip::tcp::socket socket(s.io);
    socket.connect({asio::ip::make_address_v4("127.0.0.1"), s.port});
    asio::write(socket, asio::buffer(c.sent));
    char byte;
    boost::system::error_code ec;
    // The read returns on a byte or on the end of the connection, so an error here means that no
    // reply was sent.
    asio::read(socket, asio::buffer(&byte, 1), ec);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ec);  // closed without a reply
    // One pair of bounds serves both cases: not cut off before ReadHeader, and no later than Read
    // plus the slack for a slow machine.
    EXPECT_GE(waited, limits.ReadHeader);
    EXPECT_LT(waited, limits.Read + testing::kLateBy);
  }
}

TEST(HttpServer, AHeadOverItsLimitsIsAnswered431) {
  Running s(ok, HttpLimits{});
  const std::string limits =
      "요청 헤더가 너무 큽니다: 전체 1048576바이트, 필드 하나 65533바이트까지\n";
  // Twenty fields of 60000 bytes are each under the 65533 for one field, but together make
  // 1200000, over the 1048576 for the head.
  Headers many;
  for (int i = 0; i < 20; ++i)
    many.emplace_back("X-Part-" + std::to_string(i), std::string(60000, 'p'));
  struct {
    const char* what;
    Headers headers;
    int status;
  } const cases[] = {
      {"a field at its limit", {{"X-Big", std::string(65533, 'f')}}, 200},
      {"a field one byte over", {{"X-Big", std::string(65534, 'f')}}, 431},
      {"a field far over", {{"X-Big", std::string(300000, 'f')}}, 431},
      {"fields within theirs, the head over its own", many, 431},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = call(s.port, "GET", "/x", c.headers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.status == 200 ? "/x" : limits);
  }
  EXPECT_EQ(call(s.port, "GET", "/after", {}).body, "/after") << "the server goes on";
}

TEST(HttpServer, BodyOverTheLimitIsFlaggedAndTheReplyStillArrives) {
  // The handler runs even when the body is too large and finds that out from the flag, so the
  // status and text remain its choice.
  Running s(
      [](const HttpRequest& in) {
        HttpReply r(http::status::bad_request, in.Message.version());
        r.body() = in.BodyTooLarge ? "too large" : "read";
        return r;
      },
      HttpLimits{2s, 2s, 1024});
  struct {
    std::size_t size;
    int status;
    std::string body;
  } const cases[] = {{1024, 400, "read"}, {1025, 400, "too large"}, {300000, 400, "too large"}};
  // The limit itself is allowed: 1024 is read and 1025 is flagged. With 300000 the client may
  // still be sending when the reply is made, and a connection closed on unread data can be reset,
  // which would lose the reply.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Reply r = call(s.port, "POST", "/api", {}, std::string(c.size, 'x'));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(HttpServer, ASlowRequestHoldsUpOnlyItsOwnConnection) {
  std::promise<void> release;
  // A shared future can be copied into the handler, which a promise cannot.
  auto released = release.get_future().share();
  Running s(
      [released](const HttpRequest& in) {
        if (in.Message.target() == "/slow") released.wait();
        return ok(in);
      },
      HttpLimits{});
  auto slow = std::async(std::launch::async, [&] { return call(s.port, "GET", "/slow", {}); });
  // This gives the slow request time to reach the handler before the fast one is sent.
  std::this_thread::sleep_for(50ms);
  Reply fast = call(s.port, "GET", "/fast", {});
  EXPECT_EQ(fast.body, "/fast");
  // The release has to come before slow.get(), which would otherwise wait forever.
  release.set_value();
  EXPECT_EQ(slow.get().body, "/slow");
}

TEST(HttpServer, ANewConnectionBeyondTheLimitClosesTheOldestIdleOne) {
  HttpLimits limits;
  limits.Connections = 3;
  Running s(ok, limits);
  std::vector<asio::ip::tcp::socket> idle;
  for (int i = 0; i < 3; ++i) {
    idle.emplace_back(s.io).connect({asio::ip::make_address_v4("127.0.0.1"), s.port});
    // The pauses give the connections a clear order of age, on which the choice of the one to
    // close depends.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(call(s.port, "GET", "/new", {}).body, "/new");
  // The first idle connection made room; the others stay open.
  auto closed = [](asio::ip::tcp::socket& socket) {
    // Without blocking, a read on an open but silent connection reports would_block. Any other
    // result means that the server has ended it.
    socket.non_blocking(true);
    char byte;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&byte, 1), ec);
    return ec != asio::error::would_block;
  };
  EXPECT_TRUE(closed(idle[0]));
  EXPECT_FALSE(closed(idle[2]));
}

// The page's keep-alive connection outlasts idle ones that never sent a kept request, even
// though it has been idle longest; once only kept ones are idle, the oldest of them goes.
TEST(HttpServer, RoomIsMadeFirstFromConnectionsThatNeverSentAKeptRequest) {
  HttpLimits limits;
  limits.Connections = 3;
  HttpRoles roles;
  // The mark is read from the head of a request, so a connection that has sent nothing is not
  // kept.
  roles.Kept = [](const http::request<http::string_body>& head) {
    return head.find("X-Page") != head.end();
  };
  Running s(ok, limits, roles);
  const asio::ip::tcp::endpoint server{asio::ip::make_address_v4("127.0.0.1"), s.port};
  auto ask = [](asio::ip::tcp::socket& socket, const std::string& target, bool page) {
    const std::string raw =
        "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + (page ? "X-Page: 1\r\n" : "") + "\r\n";
    asio::write(socket, asio::buffer(raw));
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> reply;
    boost::system::error_code ec;
    http::read(socket, buffer, reply, ec);
    return ec ? std::string("closed") : reply.body();
  };
  auto closed = [](asio::ip::tcp::socket& socket) {
    socket.non_blocking(true);
    char byte;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&byte, 1), ec);
    // Blocking mode is restored because ask() may use the same socket again.
    socket.non_blocking(false);
    return ec != asio::error::would_block;
  };
  asio::ip::tcp::socket page(s.io);
  page.connect(server);
  // The page connects first and is the oldest of the three, so going by age alone would close it.
  ASSERT_EQ(ask(page, "/state", true), "/state");
  std::this_thread::sleep_for(20ms);
  std::vector<asio::ip::tcp::socket> idle;
  for (int i = 0; i < 2; ++i) {
    idle.emplace_back(s.io).connect(server);
    std::this_thread::sleep_for(20ms);
  }
  // The page and two silent connections fill the three places, so this fourth one has to push one
  // out.
  EXPECT_EQ(call(s.port, "GET", "/new", {}).body, "/new");
  EXPECT_TRUE(closed(idle[0])) << "the oldest connection that never sent a kept request";
  EXPECT_FALSE(closed(idle[1]));
  EXPECT_EQ(ask(page, "/state", true), "/state") << "the page's connection still serves";

  // A request without the mark does not count.
  EXPECT_EQ(ask(idle[1], "/plain", false), "/plain");
  // The second connection refills the place that was freed. The page and this one are kept, so the
  // next to go is idle[1], which has been used but never with the mark.
  asio::ip::tcp::socket second(s.io), third(s.io);
  second.connect(server);
  ASSERT_EQ(ask(second, "/state", true), "/state");
  EXPECT_EQ(call(s.port, "GET", "/new", {}).body, "/new");
  EXPECT_TRUE(closed(idle[1]));
  // With only kept connections idle, the oldest of them goes.
  third.connect(server);
  // Now page, second and third are all kept, and age decides among them.
  ASSERT_EQ(ask(third, "/state", true), "/state");
  EXPECT_EQ(call(s.port, "GET", "/new", {}).body, "/new");
  EXPECT_TRUE(closed(page));
  EXPECT_EQ(ask(second, "/state", true), "/state");
}

// Quick requests have workers of their own: slow work holding every other worker does not
// hold them up.
TEST(HttpServer, AQuickRequestIsAnsweredWhileSlowOnesHoldEveryWorker) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // Workers count up in their own threads while the test polls. The counter and the promise are
  // declared before the server, which is therefore destroyed first and cannot outlive what its
  // handler refers to.
  std::atomic<int> waiting = 0;
  HttpRoles roles;
  roles.Quick = [](const http::request<http::string_body>& head) {
    return head.target() == "/quick";
  };
  Running s(
      [&](const HttpRequest& in) {
        if (in.Message.target() == "/slow") {
          ++waiting;
          released.wait();
        }
        return ok(in);
      },
      HttpLimits{.Workers = 2, .QuickWorkers = 1}, roles);
  std::vector<std::future<Reply>> slow;
  // Three slow requests for two workers: two block in the handler and the third has to queue.
  for (int i = 0; i < 3; ++i) {
    slow.push_back(
        std::async(std::launch::async, [&] { return call(s.port, "GET", "/slow", {}); }));
  }
  while (waiting < 2) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(call(s.port, "GET", "/quick", {}).body, "/quick");
  EXPECT_EQ(waiting, 2) << "the third slow request still waits for a worker";
  // Once released, the two workers finish and one of them takes the third request, so all three
  // futures complete.
  release.set_value();
  for (auto& r : slow) EXPECT_EQ(r.get().body, "/slow");
}

TEST(HttpServer, OneLargeBodyAtATimeTheNextWaitsForItsTurn) {
  std::promise<void> first, second, firstIn;
  auto firstDone = first.get_future().share(), secondDone = second.get_future().share();
  auto firstHandled = firstIn.get_future();
  // Long enough that the waiting request below is surely still waiting when the turn comes.
  HttpLimits limits{2s, 2s, 1 << 20};
  // Bodies above 1000 bytes take turns. Exactly 1000 still passes freely, as /small shows.
  limits.LargeBody = 1000;
  Running s(
      [=, &firstIn](const HttpRequest& in) {
        HttpReply r(http::status::ok, in.Message.version());
        if (in.Message.target() == "/first") {
          // The signal comes from inside the handler, so the test knows that the turn is taken
          // before it sends anything else.
          firstIn.set_value();
          firstDone.wait();
        }
        if (in.Message.target() == "/second") secondDone.wait();
        // Busy tells the handler that the turn never came. Otherwise the size shows that the whole
        // body arrived.
        r.body() = in.Busy ? "busy" : std::to_string(in.Message.body().size());
        return r;
      },
      limits);
  const std::string large(5000, 'x');
  auto post = [&](const char* target, const std::string& body) {
    return std::async(std::launch::async,
                      [&s, target, body] { return call(s.port, "POST", target, {}, body).body; });
  };
  auto held = post("/first", large);
  firstHandled.wait();  // it holds the turn
  EXPECT_EQ(post("/small", std::string(1000, 'x')).get(), "1000") << "small bodies pass";
  // get() waits out the full two seconds of the read limit, with /first holding the turn all that
  // time.
  EXPECT_EQ(post("/late", large).get(), "busy") << "the turn did not come within the read limit";
  auto waiting = post("/next", large);
  // The pause lets /next start waiting, and at 100 ms it is far from its own two-second limit when
  // /first lets go.
  std::this_thread::sleep_for(100ms);
  first.set_value();
  EXPECT_EQ(held.get(), "5000");
  EXPECT_EQ(waiting.get(), "5000") << "served once the turn came";
  second.set_value();
}

TEST(HttpServer, CloseEndsOpenConnections) {
  Running s(ok, HttpLimits{});
  asio::ip::tcp::socket idle(s.io);
  idle.connect({asio::ip::make_address_v4("127.0.0.1"), s.port});
  // The pause lets the server accept the connection, so close() has an open one to end.
  std::this_thread::sleep_for(50ms);
  s.server->close();
  char byte;
  boost::system::error_code ec;
  asio::read(idle, asio::buffer(&byte, 1), ec);
  EXPECT_TRUE(ec);
  // Status 0 is what call() gives when no reply came, here because nothing is listening any more.
  EXPECT_EQ(call(s.port, "GET", "/", {}).status, 0);
}

}  // namespace
}  // namespace vedad::test
