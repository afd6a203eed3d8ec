// The patch dialog's library over real HTTP: the list, a definition by its name in the list or
// as the text of a picked file, and the refusals.
#include <filesystem>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "server_fixture.hpp"

namespace vedad::test {
namespace {

const std::string kDir = std::string(VEDAD_SOURCE_DIR) + "/tests/fixtures/qxf/";

// A temporary library with one definition, copied into a subfolder of its own so that the search
// has to look below the top folder.
struct Library : TempDir {
  Library() {
    std::filesystem::create_directories(path() + "/Botex");
    std::filesystem::copy_file(kDir + "Botex-DPX-620-III.qxf",
                               path() + "/Botex/Botex-DPX-620-III.qxf");
  }
};

class FixturesApi : public Served {
 protected:
  // The folder list is replaced, not extended, so the list reply can hold nothing but the copied
  // definition.
  static Ports withLibrary(const std::string& folder) {
    Ports p;
    p.FixtureFolders = {folder};
    return p;
  }
  // The base class is constructed before ordinary members, so library_ has to be static: its path
  // is already needed here. The tests share it and just read from it.
  FixturesApi() : Served(withLibrary(library_.path())) {}
  Reply postFixtures(const std::string& body) {
    return call(port_, "POST", "/fixtures", pageHeaders(), body);
  }
  static inline Library library_;
};

TEST_F(FixturesApi, ListsAndReadsDefinitions) {
  Reply list = get("/fixtures");
  ASSERT_EQ(list.status, 200);
  auto v = boost::json::parse(list.body);
  const auto& defs = v.at("Definitions").as_array();
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].at("Model").as_string(), "DPX 620 III");
  // The name is taken from the list and posted back as it stands, which ties the two requests
  // together: whatever the list calls a file must open it.
  const std::string file(defs[0].at("File").as_string());

  Reply one = postFixtures(boost::json::serialize(boost::json::object{{"File", file}}));
  ASSERT_EQ(one.status, 200) << one.body;
  auto d = boost::json::parse(one.body);
  EXPECT_EQ(d.at("Modes").at(0).at("Fixture").at("Layout").as_string(), "DDDDDD");
  EXPECT_EQ(d.at("Modes").at(0).at("Channels").at(0).at("Role").as_string(), "dimmer");

  // A picked file comes as text and needs no entry in the library. Its one dimmer channel gives
  // the layout D.
  Reply picked = postFixtures(boost::json::serialize(boost::json::object{
      {"Name", "내 조명.qxf"},
      {"Text",
       "<FixtureDefinition><Model>X</Model><Channel Name=\"d\" Preset=\"IntensityDimmer\"/>"
       "<Mode Name=\"1ch\"><Channel Number=\"0\">d</Channel></Mode></FixtureDefinition>"}}));
  ASSERT_EQ(picked.status, 200) << picked.body;
  EXPECT_EQ(boost::json::parse(picked.body).at("Modes").at(0).at("Fixture").at("Layout"), "D");
}

TEST_F(FixturesApi, Refusals) {
  // The first two replies repeat the name that was sent. Broken JSON and a number for File share
  // one message about the form of the request.
  struct {
    const char* what;
    std::string body;
    int status;
    std::string reply;
  } cases[] = {
      {"a file outside the library", R"({"File":"0/../../etc/passwd"})", 400,
       "라이브러리에 없는 조명 정의입니다: 0/../../etc/passwd\n"},
      {"a picked file that is no definition", R"({"Name":"a.qxf","Text":"<a/>"})", 400,
       "QLC+ 조명 정의 파일이 아닙니다: a.qxf\n"},
      {"not JSON", "{", 400, "명령 형식 오류\n"},
      {"a wrong type", R"({"File":1})", 400, "명령 형식 오류\n"},
  };
  for (const auto& c : cases) {
    Reply r = postFixtures(c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body, c.reply) << c.what;
  }
  Headers none = pageHeaders();
  // With just the marker taken out, the other headers still pass, so the 403 can come from nothing
  // else.
  std::erase_if(none, [](const auto& h) { return h.first == "X-Talvik"; });
  EXPECT_EQ(get("/fixtures", none).status, 403) << "the marker is needed as for every API path";
}

}  // namespace
}  // namespace vedad::test
