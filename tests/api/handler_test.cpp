// The checks and routes of the local server, over real HTTP.
#include <gtest/gtest.h>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/json.hpp>

#include "http/api_marker.hpp"
#include "http/web_files.hpp"
#include "server_fixture.hpp"

namespace vedad::test {
namespace {

using Handler = Served;

// The policy is compared as a whole string, so a change to any directive in the server has to be
// made here too.
const std::string kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "frame-ancestors 'none'; base-uri 'none'";

struct Case {
  const char* what;
  std::string method, target;
  Headers headers;
  std::string body;
  int status;
  std::string reply;  // the whole body of an error reply; empty: a state (or list) reply
};

// The cases go through the checks in turn: Host and Origin for each path, the marker for the API
// paths, then the route and the body. A request stops at the first one it fails.
TEST_F(Handler, ChecksAndRoutesInOrder) {
  const Headers page = pageHeaders();
  // Enough for files, which need no marker. The same headers on /state or /art give 403.
  const Headers noMarker = {{"Host", "127.0.0.1:45120"}};
  // Paths are decoded before they are matched: %61 is the letter a, so /st%61te is /state, while
  // %zz cannot be decoded and gives 400 before any file is looked up. /api/ is not /api, so it
  // needs no marker and ends as a missing file. Field names match in any case, but values do not:
  // "op" is read as Op, and its value "quiT" is still unknown.
  const Case cases[] = {
      {"localhost refused", "GET", "/", {{"Host", "localhost:45120"}}, "", 403, "Forbidden\n"},
      {"no Host refused", "GET", "/state", {{"X-Talvik", kApiMarker}}, "", 403, "Forbidden\n"},
      {"two Hosts refused",
       "GET",
       "/state",
       {{"Host", "127.0.0.1:45120"}, {"Host", "127.0.0.1:45120"}, {"X-Talvik", kApiMarker}},
       "",
       403,
       "Forbidden\n"},
      {"Origin null refused",
       "POST",
       "/api",
       {{"Host", "127.0.0.1:45120"}, {"Origin", "null"}, {"X-Talvik", kApiMarker}},
       "{}",
       403,
       "Forbidden\n"},
      {"foreign Origin refused on a file",
       "GET",
       "/",
       {{"Host", "127.0.0.1:45120"}, {"Origin", "http://127.0.0.1:45121"}},
       "",
       403,
       "Forbidden\n"},
      {"own Origin accepted",
       "POST",
       "/api",
       {{"Host", "127.0.0.1:45120"},
        {"Origin", "http://127.0.0.1:45120"},
        {"X-Talvik", kApiMarker}},
       "{}",
       200,
       ""},
      {"marker missing", "GET", "/state", noMarker, "", 403, "Forbidden\n"},
      {"marker wrong",
       "GET",
       "/ports",
       {{"Host", "127.0.0.1:45120"}, {"X-Talvik", "x"}},
       "",
       403,
       "Forbidden\n"},
      {"marker missing on /art", "GET", "/art", noMarker, "", 403, "Forbidden\n"},
      {"/api/ is a file path", "POST", "/api/", noMarker, "{}", 404, "404 page not found\n"},
      {"missing file", "GET", "/nothing.js", noMarker, "", 404, "404 page not found\n"},
      {"GET /api", "GET", "/api", page, "", 400, "명령 형식 오류\n"},
      {"not JSON", "POST", "/api", page, "Op=trigger", 400, "명령 형식 오류\n"},
      {"empty body", "POST", "/api", page, "", 400, "명령 형식 오류\n"},
      // The parser frees the long key it kept with another alignment than it asked for.
      {"cut off after a long key", "POST", "/api", page, R"({"abcdefghijkl":1,)", 400,
       "명령 형식 오류\n"},
      {"a list, not a request", "POST", "/api", page, "[]", 400, "명령 형식 오류\n"},
      {"wrong type", "POST", "/api", page, R"({"Index":"1"})", 400, "명령 형식 오류\n"},
      {"bad Base64 picture", "POST", "/api", page, R"({"Images":["@@@@"]})", 400,
       "명령 형식 오류\n"},
      {"empty object", "POST", "/api", page, "{}", 200, ""},
      {"empty operation", "POST", "/api", page, R"({"Op":""})", 200, ""},
      {"only the first value is read", "POST", "/api", page, R"({"Op":""} {"Op":"nope")", 200, ""},
      {"keys without regard to case", "POST", "/api", page, R"({"op":"quiT"})", 400,
       "잘못된 명령\n"},
      {"unknown operation", "POST", "/api", page, R"({"Op":"nope","Extra":1})", 400,
       "잘못된 명령\n"},
      {"operations keep their case", "POST", "/api", page, R"({"Op":"Quit"})", 400,
       "잘못된 명령\n"},
      {"POST /state ignores its body", "POST", "/state", page, R"({"Op":"nope")", 200, ""},
      {"any method on /state", "DELETE", "/state", page, "", 200, ""},
      {"path is percent-decoded", "GET", "/st%61te", page, "", 200, ""},
      {"plus stays a plus in a path", "GET", "/st+ate", page, "", 404, "404 page not found\n"},
      {"broken escape", "GET", "/a%zz", noMarker, "", 400, "Bad Request\n"},
      {"cut escape", "GET", "/a%4", noMarker, "", 400, "Bad Request\n"},
      {"odd characters are still a file path", "GET", "/a|b\"c", noMarker, "", 404,
       "404 page not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = call(port_, c.method, c.target, c.headers, c.body);
    EXPECT_EQ(r.status, c.status);
    // Caching and policy headers are checked before the branch, because refusals carry them as
    // well as states.
    EXPECT_EQ(r.header("cache-control"), "no-store");
    EXPECT_EQ(r.header("content-security-policy"), kPolicy);
    if (!c.reply.empty()) {
      EXPECT_EQ(r.body, c.reply);
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
    } else {
      EXPECT_EQ(r.header("content-type"), "application/json");
      // All cases share one server, so revision 1 also shows that no earlier case changed the
      // show.
      EXPECT_EQ(stateOf(r).at("Rev").as_int64(), 1);
    }
  }
}

TEST_F(Handler, RevisionQueryDecidesWhetherTheShowIsSent) {
  // The live revision is 1, and the show is left out when the query names it. The first rev
  // counts: rev=1&rev=2 leaves the show out, rev=2&rev=1 sends it. Names and values are decoded,
  // so r%65v is rev and %31 is 1. A plus in a query is a space, so "1+" is not 1 and the show is
  // sent. A pair that cannot be decoded does not spoil the others.
  struct {
    std::string target;
    bool show;
  } const cases[] = {
      {"/state", true},
      {"/state?rev=1", false},
      {"/state?rev=0", true},
      {"/state?rev=1&rev=2", false},
      {"/state?rev=2&rev=1", true},
      {"/state?x=&rev=%31", false},
      {"/state?r%65v=1", false},
      {"/state?rev=1+", true},
      {"/state?x=%zz&a=|&rev=1", false},
      {"/api?rev=1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // /api has to be posted to, as a GET there is a form error. The other targets are fetched with
    // GET.
    Reply r = c.target.starts_with("/api") ? call(port_, "POST", c.target, pageHeaders(), "{}")
                                           : get(c.target);
    auto state = stateOf(r);
    // A null Config tells the page that the show it holds is current.
    EXPECT_EQ(state.at("Config").is_null(), !c.show);
  }
}

TEST_F(Handler, StateFieldsInOrder) {
  auto state = stateOf(get("/state")).as_object();
  std::vector<std::string> keys;
  // The JSON object keeps its members in the order they were parsed, so this loop sees the order
  // of the reply text.
  for (const auto& m : state) keys.emplace_back(m.key());
  const std::vector<std::string> order = {
      "Version",   "UpdateStatus", "NeedsUpdateURL", "Panel", "Config", "Rev",
      "Black",     "Legacy",       "Port",           "Mode",  "Fault",  "Warning",
      "SaveError", "Music",        "Input",          "Midi",  "Lamps",  "DMX"};
  EXPECT_EQ(keys, order);
  EXPECT_EQ(state.at("Legacy"), true);
  EXPECT_EQ(state.at("Config").at("Master"), 80);
  EXPECT_EQ(state.at("Lamps").as_array().size(), 2u);
  // The list has all 512 channels of a DMX universe even with no output running.
  EXPECT_EQ(state.at("DMX").as_array().size(), 512u);
  EXPECT_TRUE(state.at("Panel").is_object());
}

TEST_F(Handler, NoPortsIsNull) {
  Reply r = get("/ports");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "application/json");
  // An empty list of ports is written as null, not as [], so a reader of this reply has to accept
  // both null and an array.
  EXPECT_EQ(r.body, "null\n");
}

// The head decides these, so a body announced as huge is never waited for.
TEST_F(Handler, RequestsDecidedByTheHeadDoNotWaitForTheBody) {
  struct {
    const char* what;
    std::string head;
    int status;
  } const cases[] = {
      {"foreign page", "POST /api HTTP/1.1\r\nHost: 127.0.0.1:45120\r\nOrigin: http://evil\r\n",
       403},
      {"no marker", "POST /api HTTP/1.1\r\nHost: 127.0.0.1:45120\r\n", 403},
      {"state", "POST /state HTTP/1.1\r\nHost: 127.0.0.1:45120\r\nX-Talvik: 1\r\n", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A raw socket is used because the test must stop in the middle of a body.
    boost::asio::ip::tcp::socket socket(io_);
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port_});
    // This line adds the length and the blank line that ends the head. Of the 50000000 bytes
    // announced, 6 are sent, so a server that waited for the rest would run into its read limit.
    std::string sent = c.head + "Content-Length: 50000000\r\n\r\n{\"Op\":";
    boost::asio::write(socket, boost::asio::buffer(sent));
    auto start = std::chrono::steady_clock::now();
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> reply;
    boost::system::error_code ec;
    http::read(socket, buffer, reply, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(reply.result_int(), c.status);
    // Time is what tells the two behaviours apart: a reply held back for the body could come no
    // sooner than the read limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, HttpLimits{}.Read)
        << "not after the read limit";
  }
}

TEST_F(Handler, UploadsUpToSixteenMebibytesAreRead) {
  // Two bytes of JSON and 16777214 spaces make exactly 16777216, the largest body accepted.
  // Trailing spaces keep it valid JSON, so size alone decides.
  std::string body = "{}" + std::string(16 * 1024 * 1024 - 2, ' ');
  EXPECT_EQ(postAPI(body).status, 200);
  // One more space is over the limit and gets the same answer as malformed JSON.
  Reply over = postAPI(body + " ");
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.body, "명령 형식 오류\n");
}

TEST_F(Handler, ServesEveryBuiltInFile) {
  for (const WebFile& f : webFiles()) {
    SCOPED_TRACE(std::string(f.Path));
    // Just the Host header is sent: the page's own files have to load before any script can add
    // the marker.
    Reply r = get("/" + std::string(f.Path), {{"Host", "127.0.0.1:45120"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, f.Data);
    EXPECT_EQ(r.header("cache-control"), "no-store");
  }
  Reply root = get("/", {{"Host", "127.0.0.1:45120"}});
  // The list of built-in files may lack index.html, so the expected answer for the root follows
  // from the list.
  bool hasIndex = std::any_of(webFiles().begin(), webFiles().end(),
                              [](const WebFile& f) { return f.Path == "index.html"; });
  EXPECT_EQ(root.status, hasIndex ? 200 : 404);
  if (hasIndex) {
    EXPECT_EQ(root.header("content-type"), "text/html; charset=utf-8");
  }
}

}  // namespace
}  // namespace vedad::test
