/*
 * Writes HTTP/1.1 requests out by hand, sends each over its own loopback connection with blocking
 * calls, and parses the reply with Beast. A failed connect, write or read gives back the default
 * Reply, status 0, instead of throwing. changeMaster chains the helpers: it fetches the state,
 * edits Master in the config it got and posts that config back.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "http/api_marker.hpp"

namespace vedad::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

Headers pageHeaders() {
  return {{"Host", "127.0.0.1:45120"}, {"X-Talvik", kApiMarker}};
}

Reply call(uint16_t port, const std::string& method, const std::string& target,
           const Headers& headers, const std::string& body) {
  Reply out;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
  if (ec) return out;
  std::string text = method + " " + target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  // A POST without a body still states a length of 0.
  if (!body.empty() || method == "POST")
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  asio::write(socket, asio::buffer(text), ec);
  if (ec) return out;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Lifts Beast's default body limit, so a large reply is not cut off as an error.
  parser.body_limit(boost::none);
  // A HEAD reply may announce a length but carries no body; without skip the read would wait for
  // those bytes.
  if (method == "HEAD") parser.skip(true);
  http::read(socket, buffer, parser, ec);
  if (ec) return out;
  auto& m = parser.get();
  out.status = static_cast<int>(m.result_int());
  for (const auto& f : m) {
    std::string name(f.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A header sent twice keeps its last value.
    out.headers[name] = std::string(f.value());
  }
  out.body = m.body();
  return out;
}

Reply post(uint16_t port, const std::string& body) {
  return call(port, "POST", "/api", pageHeaders(), body);
}

boost::json::value stateOf(const Reply& reply) {
  EXPECT_EQ(reply.status, 200) << reply.body;
  boost::system::error_code ec;
  auto v = boost::json::parse(reply.body, ec);
  EXPECT_FALSE(ec) << reply.body;
  return v;
}

void changeMaster(uint16_t port, int master) {
  auto state = stateOf(call(port, "GET", "/state", pageHeaders()));
  boost::json::object body;
  body["Op"] = "config";
  // Rev and Config come from the same reply, so the request names the revision its config was read
  // at.
  body["Rev"] = state.at("Rev");
  body["Config"] = state.at("Config");
  body["Config"].as_object()["Master"] = master;
  Reply r = post(port, boost::json::serialize(body));
  EXPECT_EQ(r.status, 200) << r.body;
}

}  // namespace vedad::test
