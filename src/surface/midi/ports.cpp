#include "surface/midi/ports.hpp"

#include <map>
#include <regex>

namespace vedad {
namespace {

// ALSA ends a name with "client:port" numbers, JACK numbers a second client of one name
// ("name-01:port"), a2j brackets the ALSA client ("[20]"), WinMM appends the port index.
std::string base(const std::string& name) {
  static const std::regex alsa(R"( \d+:\d+$)");
  static const std::regex jack(R"(-\d\d(:))");
  static const std::regex bracket(R"( \[\d+\])");
  static const std::regex index(R"( \d+$)");
  std::string out = std::regex_replace(name, bracket, "");
  if (std::regex_search(out, alsa)) return std::regex_replace(out, alsa, "");
  out = std::regex_replace(out, jack, "$1", std::regex_constants::format_first_only);
  if (out.find(':') == std::string::npos) out = std::regex_replace(out, index, "");
  return out;
}

}  // namespace

std::vector<PortIdentity> identify(const std::vector<std::string>& names) {
  std::vector<PortIdentity> out;
  std::map<std::string, int> equal;
  std::map<std::string, int> clients;
  for (const std::string& name : names) {
    const std::string b = base(name);
    const int n = ++equal[b];
    const std::string client = b.substr(0, b.find(':'));
    const int k = ++clients[client];
    out.push_back(
        {name, n == 1 ? b : b + " #" + std::to_string(n), client + " #" + std::to_string(k)});
  }
  return out;
}

}  // namespace vedad
