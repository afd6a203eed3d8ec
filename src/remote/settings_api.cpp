/*
 * Adds the /remote path to the dashboard's server by wrapping its handler and its screen; requests
 * for other paths go on to the wrapped ones. A GET returns the remote's status, and a POST names
 * an operation in Op, runs it and returns the status that results. The checks on the head live in
 * one function that both wrappers use.
 */
#include "remote/settings_api.hpp"

#include <boost/json.hpp>

#include "http/handler.hpp"

namespace vedad {
namespace {

using Message = http::request<http::string_body>;

// The query is cut off first, so /remote?x=1 matches while /remote/x does not.
bool isRemote(const Message& in) {
  std::string_view target = in.target();
  return target.substr(0, target.find('?')) == "/remote";
}

HttpReply reply(const Message& in, http::status status, std::string body, bool json) {
  HttpReply r(status, in.version());
  r.set(http::field::cache_control, "no-store");
  r.set(http::field::content_type, json ? "application/json" : "text/plain; charset=utf-8");
  r.set("X-Content-Type-Options", "nosniff");
  r.body() = json ? std::move(body) : body + "\n";
  return r;
}

// The head decides all but a POST, which needs its body.
std::optional<HttpReply> screenRemote(Remote& remote, const Message& in) {
  if (!fromDashboard(in)) return reply(in, http::status::forbidden, "Forbidden", false);
  if (in.method() == http::verb::get) return reply(in, http::status::ok, remote.status(), true);
  if (in.method() != http::verb::post) {
    return reply(in, http::status::bad_request, "명령 형식 오류", false);
  }
  return std::nullopt;
}

HttpReply handleRemote(Remote& remote, const HttpRequest& request) {
  const Message& in = request.Message;
  // After this only a POST from the dashboard is left.
  if (auto early = screenRemote(remote, in)) return std::move(*early);
  boost::system::error_code ec;
  // A body over the limit is not parsed but stands as a JSON null, which fails the object test
  // below like malformed text does.
  auto doc = request.BodyTooLarge ? boost::json::value() : boost::json::parse(in.body(), ec);
  const auto* o = doc.if_object();
  if (ec || o == nullptr) return reply(in, http::status::bad_request, "명령 형식 오류", false);
  // A missing key or a value that is not a string reads as empty: an empty Op is an unknown
  // command, and pair refuses an empty Name.
  auto text = [&](const char* key) {
    const auto* v = o->if_contains(key);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
  };
  const std::string op = text("Op");
  // Starts as success, which is what cancel leaves it at.
  Status done;
  if (op == "configure") {
    const auto* enabled = o->if_contains("Enabled");
    const auto* port = o->if_contains("Port");
    boost::system::error_code bad;
    // bad is set when Port is no whole number that fits an int. The range 1..65535 is left to
    // configure, which has its own message for it.
    const int number = port ? port->to_number<int>(bad) : 0;
    if (!enabled || !enabled->is_bool() || !port || bad) {
      return reply(in, http::status::bad_request, "명령 형식 오류", false);
    }
    done = remote.configure(enabled->as_bool(), number);
  } else if (op == "pair") {
    done = remote.pair(text("Name"));
  } else if (op == "cancel") {
    remote.cancelPairing();
  } else if (op == "remove") {
    // Only a failed removal is an error. An Id that is not paired still gets the normal status
    // reply.
    auto removed = remote.removeDevice(text("Id"));
    if (!removed) done = std::unexpected(removed.error());
  } else {
    done = fail("잘못된 명령");
  }
  if (!done) return reply(in, http::status::bad_request, done.error().text(), false);
  return reply(in, http::status::ok, remote.status(), true);
}

}  // namespace

// remote is captured by reference and must outlive the server; inner is owned by the closure.
HttpHandler withRemote(Remote& remote, HttpHandler inner) {
  return [&remote, inner = std::move(inner)](const HttpRequest& in) {
    return isRemote(in.Message) ? handleRemote(remote, in) : inner(in);
  };
}

HttpScreen withRemote(Remote& remote, HttpScreen inner) {
  return [&remote, inner = std::move(inner)](const Message& head) -> std::optional<HttpReply> {
    return isRemote(head) ? screenRemote(remote, head) : inner(head);
  };
}

}  // namespace vedad
