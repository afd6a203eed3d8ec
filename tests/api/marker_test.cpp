// The dashboard must send the same X-Talvik value that the server checks.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "http/api_marker.hpp"

namespace vedad {
namespace {

TEST(ApiMarker, DashboardSendsTheServersValue) {
  EXPECT_EQ(std::string(kApiMarker).size(), 1u);
  std::filesystem::path web = std::filesystem::path(VEDAD_SOURCE_DIR) / "web";
  // Matches both an object entry such as "X-Talvik": "a" and a call's argument pair such as
  // 'X-Talvik', 'a'; group 1 is the value. Case is ignored, as it is in HTTP header names.
  const std::regex header(R"(["']?X-Talvik["']?\s*[:,]\s*["'`]([^"'`]*)["'`])", std::regex::icase);
  int found = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(web)) {
    if (entry.path().extension() != ".js" && entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // The regex iterators point into this string, so it must outlive the loop.
    std::string s = text.str();
    for (std::sregex_iterator it(s.begin(), s.end(), header), end; it != end; ++it) {
      ++found;
      EXPECT_EQ((*it)[1].str(), kApiMarker) << entry.path();
    }
  }
  // Without a match nothing was compared, so the test reports a skip and not a pass.
  if (found == 0) GTEST_SKIP() << "no dashboard script sends X-Talvik yet";
}

}  // namespace
}  // namespace vedad
