// Key pictures through /art and "panelArtV7": the catalog out, the pictures back in, stored
// only for the generation they were painted for.
#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "base/base64.hpp"
#include "base/json.hpp"
#include "server_fixture.hpp"
#include "support/hid_fake.hpp"
#include "surface/picture.hpp"

namespace vedad::test {
namespace {

using Art = Served;

// Two pictures of the size the dock wants for every face of the catalog.
boost::json::array paint(const boost::json::array& faces) {
  // Each kind of face is encoded once and the result reused, since the upload test looks at the
  // number and size of the pictures, not at what they show.
  std::string key = *encodeJpeg(Picture(85, 85), 80);
  std::string brand = *encodeJpeg(Picture(80, 80), 80);
  boost::json::array images;
  for (const auto& f : faces) {
    const std::string& picture = f.at("Icon") == "brand" ? brand : key;
    // The pair for one face stands side by side, so the list is twice as long as the catalog and
    // keeps its order.
    for (int i = 0; i < 2; ++i) images.emplace_back(encodeBase64(picture));
  }
  return images;
}

std::string upload(uint64_t art, const boost::json::array& images) {
  boost::json::object body{{"Op", "panelArtV7"}, {"Art", art}, {"Images", images}};
  return json::encode(body);
}

// The steps build on each other: the catalog starts at generation 1, a stored upload moves it to
// 2, and the last two uploads depend on that.
TEST_F(Art, PicturesAreStoredOnlyForTheCurrentGeneration) {
  Reply catalog = get("/art");
  ASSERT_EQ(catalog.status, 200);
  EXPECT_EQ(catalog.header("content-type"), "application/json");
  ASSERT_EQ(catalog.body.back(), '\n');
  auto parsed = boost::json::parse(catalog.body).as_object();
  ASSERT_EQ(parsed.begin()->key(), "Faces");
  ASSERT_EQ(parsed.at("ID"), 1);
  const auto& faces = parsed.at("Faces").as_array();
  ASSERT_FALSE(faces.empty());
  auto images = paint(faces);
  // Planted so that a successful upload can be seen to clear it.
  peek()->Dock.Input.Error = "MiraBox · 오류";

  // Generation 0 is behind the catalog's 1, so even a complete set of pictures is refused and
  // nothing is stored.
  Reply old = postAPI(upload(0, images));
  EXPECT_EQ(old.status, 409);
  EXPECT_EQ(old.body, "구성이 변경되었습니다\n");
  EXPECT_FALSE(peek()->Dock.Art.has_value());

  Reply stored = postAPI(upload(1, images));
  ASSERT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(stateOf(stored).at("Input").at("Error"), "");
  EXPECT_EQ(peek()->Dock.ArtID, 2u);
  ASSERT_TRUE(peek()->Dock.Art.has_value());
  EXPECT_FALSE(peek()->Dock.Art->empty());

  // The same upload again was painted for the generation before.
  EXPECT_EQ(postAPI(upload(1, images)).status, 409);

  // With generation 2 the upload is current, so the missing picture is what gets it refused:
  // status 400 instead of 409, and the generation stays at 2.
  images.pop_back();
  Reply refused = postAPI(upload(2, images));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "키 이미지 수를 확인하세요\n");
  EXPECT_EQ(peek()->Dock.ArtID, 2u);
}

TEST_F(Art, WakeWithoutADockFailsAndChangesNothing) {
  Reply r = postAPI(R"({"Op":"wake"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(peek()->Dock.Awake);
  EXPECT_EQ(peek()->Dock.ArtID, 1u);
}

class Wake : public Served {
 protected:
  // The fake is made before the base class is built, so the server's Hid port and dock_ share one
  // object. The base copies the pointer first; the move into dock_ comes after it.
  Wake() : Wake(std::make_shared<platform::FakeHid>()) {}
  explicit Wake(std::shared_ptr<platform::FakeHid> fake)
      : Served(Ports{.Scan = {}, .Open = {}, .Hid = fake}), dock_(std::move(fake)) {}
  std::shared_ptr<platform::FakeHid> dock_;
};

TEST_F(Wake, WokenDockGetsNewPictures) {
  dock_->plug("dock");
  // The path has to match the plugged name, or the wake request would find no dock.
  app_->Hid.setDockPath("dock");
  peek()->Dock.Input.Error = "MiraBox · 오류";
  Reply r = postAPI(R"({"Op":"wake"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(dock_->reports().size(), 4u);  // DIS, LIG, STP, CONNECT
  EXPECT_TRUE(peek()->Dock.Awake);
  EXPECT_EQ(peek()->Dock.ArtID, 2u);
  EXPECT_EQ(stateOf(r).at("Input").at("Error"), "");
}

}  // namespace
}  // namespace vedad::test
