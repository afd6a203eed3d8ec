#pragma once
// Test helpers: a plain HTTP client over loopback, and temporary folders (support/temp_dir).
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "support/temp_dir.hpp"

namespace vedad::test {

inline constexpr uint16_t kPort = 45120;

struct Reply {
  int status = 0;                              // 0: no reply (connection failed or closed)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// The headers the dashboard sends: the exact Host and the API marker.
Headers pageHeaders();

// Sends one request written out as given (Content-Length is added for a body) and reads
// the reply.
Reply call(uint16_t port, const std::string& method, const std::string& target,
           const Headers& headers, const std::string& body = "");

// POST /api from the dashboard with the body.
Reply post(uint16_t port, const std::string& body);
// The decoded state of a 200 reply; a failed test otherwise.
boost::json::value stateOf(const Reply& reply);
// Changes the running show's master through the dashboard's "config" request; a failed test
// when it is refused.
void changeMaster(uint16_t port, int master);

}  // namespace vedad::test
