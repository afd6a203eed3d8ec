// The real program in one network namespace with a pseudo-terminal for its USB-DMX adapter, a
// phone stand-in in another, joined by a veth pair: pairing, a signed scene change that
// reaches the DMX, and every request the remote listener must refuse, each of which leaves
// the DMX and the show as they were.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json.hpp>

#include "dmx/pty.hpp"
#include "remote/netns.hpp"
#include "remote/signature.hpp"
#include "support/process.hpp"
#include "support/usb_adapter.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A status of 0 means that no complete HTTP reply came: opening, connecting, writing or reading
// failed. The tests use it to tell a closed port or a dropped connection from an answered refusal.
struct Reply {
  int status = 0;
  std::string body;
};

// One request over a socket opened in the given namespace.
Reply call(const std::function<void(const std::function<void()>&)>& in, const std::string& address,
           uint16_t port, const std::string& method, const std::string& target,
           const Headers& headers, const std::string& body = "") {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  // A socket belongs to the network namespace it was created in, so only this step runs inside
  // `in`; connecting, writing and reading work from outside. Opening has to be explicit, because
  // connect() would otherwise open the socket in the test's own namespace.
  in([&] { socket.open(asio::ip::tcp::v4(), ec); });
  if (ec) return {};
  socket.connect({asio::ip::make_address_v4(address), port}, ec);
  if (ec) return {};
  std::string text = method + " " + target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  // A POST with an empty body, as in pairing, still states a length of 0.
  if (method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n" + body;
  asio::write(socket, asio::buffer(text), ec);
  if (ec) return {};
  boost::beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  bhttp::read(socket, buffer, parser, ec);
  // A reply cut off halfway counts as none.
  if (ec) return {};
  return {static_cast<int>(parser.get().result_int()), parser.get().body()};
}

// The DMX frames the program writes, read all the time so the port never fills.
class DmxTap {
 public:
  explicit DmxTap(testing::Pty& pty) : pty_(pty), reader_([this] { loop(); }) {}
  ~DmxTap() {
    // The flag must be set before the join. The reader then ends after its current read, which is
    // given 50 ms.
    stop_ = true;
    reader_.join();
  }
  // Whether any channel was lit in the frames written from now on for a while.
  bool lit() {
    // The first wait lets frames written before the last change pass through the port; they are
    // then thrown away, and only the second wait is judged.
    std::this_thread::sleep_for(250ms);
    {
      std::lock_guard lock(mutex_);
      recent_.clear();
    }
    std::this_thread::sleep_for(250ms);
    std::lock_guard lock(mutex_);
    // 513 bytes make one full DMX frame, the start code and 512 channels. With fewer than that the
    // answer is false, so silence does not count as light.
    return recent_.size() >= 513 &&
           std::any_of(recent_.begin(), recent_.end(), [](uint8_t b) { return b != 0; });
  }

 private:
  void loop() {
    while (!stop_) {
      // The read happens before the lock is taken, so lit() does not wait for the port.
      auto bytes = pty_.read(513, 50ms);
      std::lock_guard lock(mutex_);
      recent_.insert(recent_.end(), bytes.begin(), bytes.end());
      // Keeps the newest eight frames' worth, 4104 bytes, so the buffer stays bounded however long
      // the test runs.
      if (recent_.size() > 513 * 8) recent_.erase(recent_.begin(), recent_.end() - 513 * 8);
    }
  }
  // Held by reference: the terminal must outlive the tap, so the test declares it first.
  testing::Pty& pty_;
  std::mutex mutex_;
  std::vector<uint8_t> recent_;
  std::atomic<bool> stop_ = false;
  // Declared last, because members are built in this order and the thread uses the mutex, the
  // buffer and the flag as soon as it starts.
  std::thread reader_;
};

// Holds what a paired phone keeps. The same Id serves first as the pairing code and then as the
// device's id.
struct Phone {
  std::string Id, Secret;
  uint64_t Counter = 1000;
  // The signature headers for a request, with the next counter unless one is given.
  Headers sign(const std::string& method, const std::string& target, const std::string& body,
               std::optional<uint64_t> counter = std::nullopt, std::string secret = {}) {
    // The counter is raised before use, so the first request carries 1001. A counter given by the
    // caller leaves the phone's own one as it was.
    const uint64_t n = counter ? *counter : ++Counter;
    if (secret.empty()) secret = Secret;
    return {{"X-Vedad-Device", Id},
            {"X-Vedad-Counter", std::to_string(n)},
            {"X-Vedad-Signature", macHex(secret, signedText(method, target, n, body))}};
  }
};

// Appends without replacing: a name found in both lists is sent twice.
Headers with(Headers a, const Headers& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One long run against one process, as later steps rest on earlier ones: the remote must be on
// before pairing, pairing must come before signed requests, and the lockout near the end counts
// the failed pairings made on the way.
TEST(ProcessRemote, PairsOnceAndPlaysTheShowSignedAndRefusesEverythingElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
  const Status devices = testing::privateDevices();
  ASSERT_TRUE(devices) << devices.error().text();
  testing::NetPair net;
  ASSERT_TRUE(net.ok());
  testing::Pty pty;
  ASSERT_TRUE(testing::plugAdapter(pty.name(), "ttyUSB4"));
  pty.closeSlave();

  // The process id in the name keeps runs at the same time apart; what an earlier run with that id
  // left is removed first.
  const fs::path data = fs::temp_directory_path() / ("vedad-remote-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data / "Talvik");
  // Written before the start, so the program finds its output port already chosen.
  std::ofstream(data / "Talvik" / "output.json")
      << R"({"Port":")" << testing::kAdapterById << R"(","Mode":"open"})";

  std::unique_ptr<testing::Process> program;
  // A child process inherits the namespace of the thread that starts it, so the program's
  // listeners live on the PC's side.
  net.inPc([&] {
    program = std::make_unique<testing::Process>(
        std::vector<std::string>{"--headless"},
        std::map<std::string, std::string>{{"TALVIK_DATA", data.string()}});
  });
  // Requests sent before this line appears would race the start.
  ASSERT_TRUE(program->waitForError("http://127.0.0.1:45120/"));
  DmxTap dmx(pty);

  // Speaks as the local page does, with a loopback Host and the X-Talvik header. The remote
  // listener must refuse both, as cases below check.
  auto pc = [&](const std::string& method, const std::string& target, const std::string& body) {
    return call([&](auto f) { net.inPc(f); }, "127.0.0.1", 45120, method, target,
                {{"Host", "127.0.0.1:45120"}, {"X-Talvik", "1"}}, body);
  };
  const std::string host = net.PcAddress + ":45121";
  auto phone = [&](const std::string& method, const std::string& target, const Headers& headers,
                   const std::string& body = "") {
    return call([&](auto f) { net.inPhone(f); }, net.PcAddress, 45121, method, target, headers,
                body);
  };
  auto state = [&] { return boost::json::parse(pc("GET", "/state", "").body).as_object(); };

  // Off by default: nothing listens on the network.
  EXPECT_EQ(phone("GET", "/", {{"Host", host}}).status, 0);
  {
    // A port another program holds: a clear refusal, and the remote stays off.
    asio::io_context io;
    // The holder lives only in this block. Once it closes, the very same request succeeds below.
    asio::ip::tcp::acceptor holder(io);
    net.inPc([&] {
      holder.open(asio::ip::tcp::v4());
      holder.bind({asio::ip::make_address_v4(net.PcAddress), 45121});
      holder.listen();
    });
    Reply taken = pc("POST", "/remote", R"({"Op":"configure","Enabled":true,"Port":45121})");
    EXPECT_EQ(taken.status, 400);
    EXPECT_TRUE(taken.body.starts_with("원격 포트 45121을(를) 열 수 없습니다")) << taken.body;
    EXPECT_FALSE(boost::json::parse(pc("GET", "/remote", "").body).at("Enabled").as_bool());
    EXPECT_FALSE(fs::exists(data / "Talvik" / "remote.json")) << "nothing saved";
  }
  Reply on = pc("POST", "/remote", R"({"Op":"configure","Enabled":true,"Port":45121})");
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_EQ(phone("GET", "/", {{"Host", host}}).status, 200) << "the page loads unsigned";
  // The loopback address does not carry the remote.
  EXPECT_EQ(call([&](auto f) { net.inPc(f); }, "127.0.0.1", 45121, "GET", "/",
                 {{"Host", "127.0.0.1:45121"}})
                .status,
            0);

  // A name is counted in characters: 64 of Hangul pass, a 65th does not.
  std::string name;
  // Each of these characters takes three bytes in UTF-8, so the name is 192 bytes long and a limit
  // counted in bytes would refuse it.
  for (int i = 0; i < 64; ++i) name += "가";
  EXPECT_EQ(pc("POST", "/remote", R"({"Op":"pair","Name":")" + name + "\"}").status, 200);
  Reply tooLong = pc("POST", "/remote", R"({"Op":"pair","Name":")" + name + "가\"}");
  EXPECT_EQ(tooLong.status, 400);
  EXPECT_EQ(tooLong.body, "기기 이름을 1~64자로 입력하세요\n");

  Reply offered = pc("POST", "/remote", R"({"Op":"pair","Name":"무대 폰"})");
  ASSERT_EQ(offered.status, 200) << offered.body;
  const std::string link(
      boost::json::parse(offered.body).at("Pairing").at("Link").as_string().c_str());
  ASSERT_TRUE(link.starts_with("http://" + host + "/#")) << link;
  // The part after # is the id and the secret joined by a dot: "ab.cd" would give Id "ab" and
  // Secret "cd". Browsers do not send this part to the server.
  const std::string fragment = link.substr(link.find('#') + 1);
  Phone p{fragment.substr(0, fragment.find('.')), fragment.substr(fragment.find('.') + 1)};
  // The first and the last occurrence are at the same place, so the secret stands in the reply
  // exactly once.
  EXPECT_EQ(offered.body.find(p.Secret), offered.body.rfind(p.Secret)) << "only in the link";

  // Signs anew on each call, so every request made through it carries the next counter.
  auto signedPost = [&](const std::string& body, Headers extra = {}) {
    return phone("POST", "/api", with(with({{"Host", host}}, p.sign("POST", "/api", body)), extra),
                 body);
  };
  {
    Reply paired = phone("POST", "/pair", with({{"Host", host}}, p.sign("POST", "/pair", "")));
    ASSERT_EQ(paired.status, 200) << paired.body;
    // Signed afresh with a higher counter, so the used code is the reason for the refusal. This is
    // also the first of the five wrong tries counted by the lockout below.
    Reply again = phone("POST", "/pair", with({{"Host", host}}, p.sign("POST", "/pair", "")));
    EXPECT_EQ(again.status, 403) << "a code pairs once";
  }

  // The start leaves the rig dark; the phone lights it and plays a scene.
  ASSERT_FALSE(dmx.lit());
  ASSERT_EQ(signedPost(R"({"Op":"trigger","Key":"restore"})").status, 200);
  Reply scene = signedPost(R"({"Op":"trigger","Key":"2"})");
  ASSERT_EQ(scene.status, 200) << scene.body;
  EXPECT_EQ(boost::json::parse(scene.body).at("Active"), 2);
  EXPECT_TRUE(dmx.lit()) << "the signed scene change reaches the DMX";
  EXPECT_TRUE(program->waitForError("원격 무대 폰: trigger 2")) << "logged with the device's name";

  // A blackout signed now and kept, for the replay below; the restore after it is newer.
  const std::string black = R"({"Op":"trigger","Key":"black"})";
  // With two pairings and two triggers behind it, this one has counter 1005 and the restore after
  // it 1006. Sent again later, its signature is still right but its number is spent.
  const Headers kept = p.sign("POST", "/api", black);
  ASSERT_EQ(phone("POST", "/api", with({{"Host", host}}, kept), black).status, 200);
  ASSERT_EQ(signedPost(R"({"Op":"trigger","Key":"restore"})").status, 200);
  // The rig must be lit before the refusals start: they nearly all ask for a blackout, and one
  // that got through would show as darkness.
  ASSERT_TRUE(dmx.lit());

  const auto before = state();
  // The last counter used is 1006, so this is 1005: signed anew with the right secret, yet already
  // passed.
  const uint64_t oldCounter = p.Counter - 1;
  struct Case {
    const char* name;
    // Functions rather than finished replies, so that each request is signed and sent in its turn.
    // The counters then rise in order, and a case is not refused merely because a later one went
    // first.
    std::function<Reply()> send;
  } cases[] = {
      {"unsigned",
       [&] {
         return phone("POST", "/api", {{"Host", host}}, black);
       }},
      {"wrong secret",
       [&] {
         // nullopt keeps the next counter, so only the secret is wrong.
         return phone("POST", "/api",
                      with({{"Host", host}},
                           p.sign("POST", "/api", black, std::nullopt, std::string(64, 'a'))),
                      black);
       }},
      {"replayed",
       [&] {
         return phone("POST", "/api", with({{"Host", host}}, kept), black);
       }},
      {"older counter",
       [&] {
         return phone("POST", "/api",
                      with({{"Host", host}}, p.sign("POST", "/api", black, oldCounter)), black);
       }},
      {"edited body",
       [&] {
         return phone(
             "POST", "/api",
             with({{"Host", host}}, p.sign("POST", "/api", R"({"Op":"trigger","Key":"2"})")),
             black);
       }},
      {"signed for another path",
       [&] {
         return phone("POST", "/api", with({{"Host", host}}, p.sign("POST", "/pair", black)),
                      black);
       }},
      {"rebinding host",
       [&] {
         // The signature does not cover the Host header and is right here, so the name alone must
         // cause the refusal. The next case does the same with the loopback address.
         return phone("POST", "/api",
                      with({{"Host", "lights.example:45121"}}, p.sign("POST", "/api", black)),
                      black);
       }},
      {"loopback host",
       [&] {
         return phone("POST", "/api",
                      with({{"Host", "127.0.0.1:45121"}}, p.sign("POST", "/api", black)), black);
       }},
      {"foreign origin",
       [&] {
         return signedPost(black, {{"Origin", "http://evil.example"}});
       }},
      {"loopback marker",
       [&] {
         return signedPost(black, {{"X-Talvik", "1"}});
       }},
      {"show edit: stop output", [&] { return signedPost(R"({"Op":"stop"})"); }},
      {"show edit: quit", [&] { return signedPost(R"({"Op":"quit"})"); }},
      {"show edit: config",
       [&] {
         // Sends back the current revision and the current settings, so neither a stale revision
         // nor a bad value can be the reason for the refusal.
         return signedPost(R"({"Op":"config","Rev":)" +
                           std::to_string(before.at("Rev").as_int64()) + R"(,"Config":)" +
                           boost::json::serialize(before.at("Config")) + "}");
       }},
      {"show edit: restore", [&] { return signedPost(R"({"Op":"restore","Key":"x"})"); }},
      {"show edit: key pictures", [&] { return signedPost(R"({"Op":"panelArtV7"})"); }},
      {"oversize",
       [&] {
         // A valid blackout apart from its size: the padding takes the body past 20000 bytes.
         return signedPost(R"({"Op":"trigger","Key":"black","Pad":")" + std::string(20000, 'x') +
                           "\"}");
       }},
      {"pairing with a used code",
       [&] {
         return phone("POST", "/pair", with({{"Host", host}}, p.sign("POST", "/pair", "")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = c.send();
    // The listener may answer 403 or drop the connection without a reply, which call() reports as
    // 0.
    EXPECT_TRUE(r.status == 403 || r.status == 0) << r.status << " " << r.body;
    // An accepted request to /api is answered with the state, where this key would appear.
    EXPECT_EQ(r.body.find("Black"), std::string::npos) << "no state leaks";
  }
  {
    // A request that never finishes is dropped at the read limit, unanswered.
    asio::io_context io;
    asio::ip::tcp::socket slow(io);
    boost::system::error_code ec;
    net.inPhone([&] { slow.open(asio::ip::tcp::v4(), ec); });
    slow.connect({asio::ip::make_address_v4(net.PcAddress), 45121}, ec);
    ASSERT_FALSE(ec);
    // The blank line that ends the headers is missing, so the program keeps waiting for more.
    const std::string half = "POST /api HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 40\r\n";
    asio::write(slow, asio::buffer(half), ec);
    const auto sent = std::chrono::steady_clock::now();
    char byte = 0;
    // Blocks until the program closes the connection; the end of the stream then arrives as an
    // error with no bytes read.
    const std::size_t got = slow.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(ec) << "closed without a reply";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 30s);
  }
  EXPECT_TRUE(program->running());
  const auto after = state();
  // An accepted edit or blackout would show in one of these.
  for (const char* key : {"Rev", "Black", "Port", "Config"}) {
    EXPECT_EQ(after.at(key), before.at(key)) << key;
  }
  EXPECT_TRUE(dmx.lit());

  // Five wrong codes from the phone's address (the two tries of the used code above and three
  // guesses) lock it out of pairing for a minute, even with the right code.
  Reply second = pc("POST", "/remote", R"({"Op":"pair","Name":"객석 태블릿"})");
  ASSERT_EQ(second.status, 200);
  const std::string link2(
      boost::json::parse(second.body).at("Pairing").at("Link").as_string().c_str());
  const std::string f2 = link2.substr(link2.find('#') + 1);
  Phone q{f2.substr(0, f2.find('.')), f2.substr(f2.find('.') + 1)};
  for (int i = 0; i < 3; ++i) {
    // The secret is the right one and only the code is made up, sixteen equal digits, different in
    // each round.
    Phone guess{std::string(16, static_cast<char>('0' + i)), q.Secret};
    EXPECT_EQ(
        phone("POST", "/pair", with({{"Host", host}}, guess.sign("POST", "/pair", ""))).status,
        403);
  }
  // The code and signature are both good, so 429 instead of 403 shows the lockout itself. All five
  // wrong tries must fall within one minute for this, the slow request above included.
  EXPECT_EQ(phone("POST", "/pair", with({{"Host", host}}, q.sign("POST", "/pair", ""))).status,
            429);

  // A removed device's next request is refused.
  Reply removed = pc("POST", "/remote", R"({"Op":"remove","Id":")" + p.Id + "\"}");
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_TRUE(program->waitForError("원격 기기 삭제: 무대 폰"));
  // The phone still signs correctly with a rising counter, so only the removal can refuse it. The
  // checks below make sure the blackout did not take effect either.
  EXPECT_EQ(signedPost(black).status, 403);
  EXPECT_FALSE(state().at("Black").as_bool());
  EXPECT_TRUE(dmx.lit());

  // The device file is the owner's alone.
  auto perms = fs::status(data / "Talvik" / "phones.json").permissions();
  // Mode 0600 leaves no bits here and passes; 0640 would leave the group's read bit and fail.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  program->signal(SIGTERM);
  // A termination signal must end in a normal exit with code 0. The adapter and the data folder go
  // only after that, when the program no longer uses them.
  EXPECT_EQ(program->wait(), 0);
  testing::unplugAdapter("ttyUSB4");
  fs::remove_all(data);
}

}  // namespace
}  // namespace vedad
