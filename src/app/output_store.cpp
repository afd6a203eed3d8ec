/*
 * Keeps the last working output in a small JSON file in the show's folder. The copy in Output.Last
 * serves both the status key and the test for whether a write is needed, so starting the same
 * output again writes nothing. Reading changes Output.Last only after the whole choice has passed
 * its checks.
 */
#include "app/output_store.hpp"

#include <array>
#include <string_view>

#include <boost/json/object.hpp>

#include "base/json.hpp"
#include "dmx/ola.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace vedad {

std::string outputPath(const Live& live) {
  if (live.Save.Path.empty()) return {};
  return platform::utf8FromPath(platform::pathFromUtf8(live.Save.Path).parent_path() /
                                "output.json");
}

void rememberOutput(Live& live, const std::string& label, const std::string& mode, int universe) {
  OutputChoice choice{label, mode, universe};
  if (choice == live.Output.Last) return;
  const std::string path = outputPath(live);
  // Without a save path the choice is still remembered for this run, so the output key can
  // reconnect to it.
  if (path.empty()) {
    live.Output.Last = choice;
    return;
  }
  boost::json::object o;
  o["Port"] = label;
  o["Mode"] = mode;
  if (mode == "ola") o["Universe"] = universe;
  queueWrite(live, FileKind::output, path, json::encode(o));
  live.Output.Last = choice;
}

void loadOutput(Live& live) {
  const std::string path = outputPath(live);
  if (path.empty()) return;
  auto text = platform::readFile(path);
  if (!text || !*text) return;
  auto doc = json::parse(**text);
  if (!doc) return;
  OutputChoice choice;
  int64_t universe = kOlaFirstUniverse;
  static constexpr std::array<std::string_view, 3> names = {"Port", "Mode", "Universe"};
  auto read = json::forFields(*doc, names, [&](std::size_t i, const boost::json::value& v) {
    if (i == 2) return json::readInto(v, universe);
    return json::readInto(v, i == 0 ? choice.Port : choice.Mode);
  });
  if (!read) return;
  const bool serial = !choice.Port.empty() && (choice.Mode == "open" || choice.Mode == "pro");
  if (choice.Mode == "ola") {
    // The label follows the universe, so a hand-edited file cannot show another one.
    if (universe < kOlaFirstUniverse || universe > kOlaLastUniverse) return;
    choice.Universe = static_cast<int>(universe);
    choice.Port = olaLabel(choice.Universe);
    live.Output.Last = choice;
    return;
  }
  // A serial choice needs both a port name and a known mode; QLC+ is accepted by its mode alone.
  if (choice.Mode == "qlc" || serial) live.Output.Last = choice;
}

}  // namespace vedad
