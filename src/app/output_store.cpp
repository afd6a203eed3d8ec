#include "app/output_store.hpp"

#include <array>
#include <filesystem>
#include <string_view>

#include <boost/json/object.hpp>

#include "base/json.hpp"
#include "platform/files.hpp"

namespace vedad {

std::string outputPath(const Live& live) {
  if (live.Save.Path.empty()) return {};
  return (std::filesystem::path(live.Save.Path).parent_path() / "output.json").string();
}

void rememberOutput(Live& live, const std::string& label, const std::string& mode) {
  OutputChoice choice{label, mode};
  if (choice == live.Output.Last) return;
  const std::string path = outputPath(live);
  if (path.empty()) {
    live.Output.Last = choice;
    return;
  }
  boost::json::object o;
  o["Port"] = label;
  o["Mode"] = mode;
  if (auto r = platform::writeFileAtomic(path, json::encode(o)); !r) {
    live.Save.Error = "DMX 포트 저장 실패 · " + r.error().text();
    return;
  }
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
  static constexpr std::array<std::string_view, 2> names = {"Port", "Mode"};
  auto read = json::forFields(*doc, names, [&](std::size_t i, const boost::json::value& v) {
    return json::readInto(v, i == 0 ? choice.Port : choice.Mode);
  });
  if (!read) return;
  const bool serial = !choice.Port.empty() && (choice.Mode == "open" || choice.Mode == "pro");
  if (choice.Mode == "qlc" || serial) live.Output.Last = choice;
}

}  // namespace vedad
