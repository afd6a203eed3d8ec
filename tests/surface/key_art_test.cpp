// Checking, turning and re-encoding uploaded key pictures, and the background cut-outs.
#include "surface/key_art.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <random>

#include "http/web_files.hpp"

namespace vedad {
namespace {

Picture filled(int size, uint8_t r, uint8_t g, uint8_t b) {
  Picture p(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint8_t* px = p.at(x, y);
      px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
    }
  }
  return p;
}

// Random pixels around mid grey; full amplitude is about the largest an 85 x 85 key can get.
Picture noise(int size, int amplitude = 256) {
  // The fixed seed and the standard's exact definition of mt19937 give the same bytes on every
  // run, so the size limits tested with this picture stay reproducible.
  std::mt19937 random(7);
  Picture p(size, size);
  for (std::size_t i = 0; i < p.Rgba.size(); ++i) {
    // Amplitude 64 gives 96 to 159 and the default 256 gives 0 to 255. It must be positive, since
    // it is the divisor.
    int v = 128 - amplitude / 2 + static_cast<int>(random() % amplitude);
    p.Rgba[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
  return p;
}

std::string jpeg(const Picture& p, int quality = 90) {
  auto encoded = encodeJpeg(p, quality);
  EXPECT_TRUE(encoded);
  return encoded.value_or("");
}

// Whether a pixel is within tolerance of a colour (JPEG is lossy).
bool near(const Picture& p, int x, int y, int r, int g, int b, int tolerance = 40) {
  const uint8_t* px = p.at(x, y);
  return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance &&
         std::abs(px[2] - b) <= tolerance;
}

// Uses EXPECT because ASSERT needs a function returning void; a failed decode yields a default
// Picture.
Picture decoded(const std::string& key) {
  auto p = decodeJpeg(key);
  EXPECT_TRUE(p) << (p ? "" : p.error().text());
  return p.value_or(Picture());
}

const Face kScene{"Sunset", "sunset", "#ff8000", "#ff0000", "3", 3};
const Face kTap{"120 BPM", "tap", "#ffad32", "", "tap", 0};

TEST(PrepareArt, ChecksEveryPictureWithItsMessage) {
  const std::string key85 = jpeg(filled(85, 20, 40, 60));
  const std::string key80 = jpeg(filled(80, 20, 40, 60));
  const std::string detailed = jpeg(noise(85, 64));
  const std::string truncated = detailed.substr(0, detailed.size() * 3 / 4);
  std::string oversized = key85 + std::string(kMaxUploadedPicture + 1 - key85.size(), '\0');
  // Size known, the rest of the picture missing: the decoder's message, not the size one.
  const std::size_t frame = key85.find("\xFF\xC0");
  // The two bytes after the FF C0 marker hold the segment length, high byte first, counting
  // themselves but not the marker. A length of 17 therefore ends the string 19 bytes after the
  // marker starts, right behind the frame header.
  const std::string frameOnly =
      key85.substr(0, frame + 2 + (static_cast<uint8_t>(key85[frame + 2]) << 8) +
                          static_cast<uint8_t>(key85[frame + 3]));

  // Images come in pairs, normal then lit, so face i reads entries 2i and 2i + 1. The message is a
  // bare pointer, so need85 and need80 below must outlive the table.
  struct Case {
    const char* name;
    std::vector<Face> faces;
    std::vector<std::string> images;
    const char* message;
  };
  const std::string need85 = "85×85 JPEG가 필요합니다. 대시보드를 새로고침하세요";
  const std::string need80 = "80×80 JPEG가 필요합니다. 대시보드를 새로고침하세요";
  // The bad picture is sometimes the normal one and sometimes the lit one, so a check covering
  // only one half of the pair would fail here. The first row has three images for two faces.
  const std::vector<Case> cases = {
      {"one image short",
       {kScene, stripFaces[0]},
       {key85, key85, key80},
       "키 이미지 수를 확인하세요"},
      {"80 for a tile", {kScene}, {key85, key80}, need85.c_str()},
      {"85 for the strip", {stripFaces[1]}, {key80, key85}, need80.c_str()},
      {"empty entry", {kScene}, {"", key85}, need85.c_str()},
      {"not a JPEG", {kScene}, {key85, "\x89PNG\r\n\x1a\n"}, need85.c_str()},
      {"over 24576 bytes", {kScene}, {key85, oversized}, "키 이미지 용량 초과"},
      {"damaged data", {kScene}, {truncated, key85}, "Premature end of JPEG file"},
      {"cut after its frame header", {kScene}, {frameOnly, key85}, "Premature end of JPEG file"},
  };
  for (const Case& c : cases) {
    auto art = prepareArt(c.faces, c.images);
    ASSERT_FALSE(art) << c.name;
    EXPECT_EQ(art.error().text(), c.message) << c.name;
  }
  // Only a picture with more detail than a key can hold comes out over 5120 bytes.
  auto key = encodeKey(noise(120));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().text(), "JPEG 용량 초과");
}

TEST(PrepareArt, AcceptsTheLimitAndSkipsEntriesThatAreNotRead) {
  std::string key85 = jpeg(filled(85, 200, 40, 60));
  // Bytes after the end-of-image marker are not part of the picture.
  std::string atLimit = key85 + std::string(kMaxUploadedPicture - key85.size(), '\0');
  ASSERT_EQ(atLimit.size(), 24576u);
  // Entries 0 and 1 belong to the blank face and are ignored, 2 and 3 to the scene, 4 and 5 to the
  // tap face, which reads only the first, and 6 and 7 to the strip.
  auto art = prepareArt({blankFace(3), kScene, kTap, stripFaces[2]},
                        {"", "", atLimit, key85, key85, "", jpeg(filled(80, 1, 2, 3)),
                         jpeg(filled(80, 250, 250, 250))});
  ASSERT_TRUE(art) << art.error().text();
  EXPECT_FALSE(art->contains(blankFace(3)));
  ASSERT_TRUE(art->contains(kScene));
  ASSERT_TRUE(art->contains(stripFaces[2]));
  EXPECT_TRUE(near(decoded(art->at(stripFaces[2])[0]), 40, 40, 1, 2, 3));
  EXPECT_TRUE(near(decoded(art->at(stripFaces[2])[1]), 40, 40, 250, 250, 250));
  EXPECT_EQ(art->size(), 2u + 5u);  // the scene, the strip face, five tap faces
}

TEST(PrepareArt, ALargeUploadReportsTheEarliestFailure) {
  const std::string key = jpeg(filled(85, 30, 60, 90));
  std::vector<Face> faces;
  std::vector<std::string> images;
  for (int i = 0; i < 400; ++i) {
    // The number is part of the map key: without a different i in each face the 400 entries would
    // collapse into one.
    faces.push_back(Face{"F", "sun", "#ffffff", "", "", i});
    images.push_back(key);
    images.push_back(key);
  }
  auto all = prepareArt(faces, images);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 400u);

  // Three faults in different places: entry 780 has the wrong size, 341 is one byte too long and
  // 342 is empty. Entry 341 comes first, so its message must win over the other two.
  images[2 * 390] = jpeg(filled(80, 1, 1, 1));
  images[2 * 170 + 1] = std::string(kMaxUploadedPicture + 1, 'x');
  images[2 * 171] = "";
  for (int round = 0; round < 5; ++round) {
    auto art = prepareArt(faces, images);
    ASSERT_FALSE(art);
    EXPECT_EQ(art.error().text(), "키 이미지 용량 초과");
  }
}

TEST(PrepareArt, TapFaceYieldsFiveFacesWithDotsLitOneByOne) {
  auto art = prepareArt({kTap}, {jpeg(filled(85, 0, 0, 0)), ""});
  ASSERT_TRUE(art) << art.error().text();
  for (int k = 0; k <= 4; ++k) {
    Face counted = kTap;
    counted.Number = k;
    ASSERT_TRUE(art->contains(counted)) << k;
    const KeyPictures& pictures = art->at(counted);
    EXPECT_EQ(pictures[0], pictures[1]);
    Picture p = decoded(pictures[0]);
    for (int dot = 0; dot < 4; ++dot) {
      // Dot d sits at (21 + 14d, 47) upright, at (47, 63 - 14d) turned for the dock.
      EXPECT_EQ(near(p, 47, 63 - 14 * dot, 188, 255, 87), dot < k) << k << " " << dot;
    }
  }
}

// The turn is a quarter counter-clockwise: upright (x, y) lands at (y, 84 - x).
TEST(OrientKey, TopRowBecomesTheLeftColumn) {
  Picture upright = filled(85, 0, 0, 0);
  for (int x = 0; x < 85; ++x) upright.at(x, 0)[0] = 255;  // top row red
  // The marked corner tells a turn from a mirror image. Swapping x and y would also move the top
  // row to the left column, but would put magenta at the bottom left.
  upright.at(84, 0)[2] = 255;                              // top right magenta
  Picture turned = orientKey(upright);
  ASSERT_EQ(turned.Width, 85);
  ASSERT_EQ(turned.Height, 85);
  EXPECT_TRUE(near(turned, 0, 0, 255, 0, 255, 0));  // the top-right pixel, now top left
  for (int y = 1; y < 85; ++y) EXPECT_TRUE(near(turned, 0, y, 255, 0, 0, 0)) << y;
  EXPECT_TRUE(near(turned, 1, 40, 0, 0, 0, 0));
  EXPECT_TRUE(near(turned, 84, 0, 0, 0, 0, 0));

  // The same through an upload: a red band along the top comes back on the left.
  Picture band = filled(85, 0, 0, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 85; ++x) band.at(x, y)[0] = 255;
  }
  auto art = prepareArt({kScene}, {jpeg(band), jpeg(band)});
  ASSERT_TRUE(art);
  Picture stored = decoded(art->at(kScene)[0]);
  EXPECT_TRUE(near(stored, 4, 42, 255, 0, 0));
  EXPECT_TRUE(near(stored, 42, 4, 0, 0, 0));
}

// Every stored picture: the dock's prefix, then the encoder's own output after its
// start-of-image marker, baseline, with no second JFIF header.
void expectDockForm(const std::string& key, const std::string& what) {
  // Twenty prefix bytes, a two-byte table marker and the two-byte end marker make 24, the least
  // that the fixed offsets below need. A failure here leaves only this helper, not the calling
  // test.
  ASSERT_GE(key.size(), 24u) << what;
  EXPECT_LE(key.size(), kMaxKeyPicture) << what;
  EXPECT_EQ(std::string(key, 0, 20), std::string(kKeyPrefix.begin(), kKeyPrefix.end())) << what;
  EXPECT_EQ(static_cast<uint8_t>(key[20]), 0xFF) << what;
  EXPECT_EQ(static_cast<uint8_t>(key[21]), 0xDB) << what;  // the quantisation tables
  // A JFIF header has its identifier in bytes 6 to 9, so starting at 10 skips the prefix's own.
  EXPECT_EQ(key.find("JFIF", 10), std::string::npos) << what;
  EXPECT_NE(key.find("\xFF\xC0"), std::string::npos) << what;  // baseline frame
  // FF C2 would be a progressive frame. Coded pixel data cannot imitate either marker, as JPEG
  // puts a zero after each FF data byte.
  EXPECT_EQ(key.find("\xFF\xC2"), std::string::npos) << what;
  EXPECT_EQ(key.substr(key.size() - 2), "\xFF\xD9") << what;
}

TEST(PrepareArt, EveryStoredPictureHasTheDockPrefix) {
  std::vector<Face> faces = {kScene, kTap, stripFaces[0], stripFaces[1], stripFaces[2]};
  std::vector<std::string> images = {jpeg(noise(85, 64), 60), jpeg(filled(85, 9, 9, 9)),
                                     jpeg(filled(85, 90, 9, 9)), ""};
  for (int s = 0; s < 3; ++s) {
    images.push_back(jpeg(filled(80, 9, 90, 9)));
    images.push_back(jpeg(filled(80, 9, 9, 90)));
  }
  auto art = prepareArt(faces, images);
  ASSERT_TRUE(art) << art.error().text();
  ASSERT_TRUE(addWallpaper(*art));
  EXPECT_EQ(art->size(), 1u + 5u + 3u + 15u);
  for (const auto& [face, pictures] : *art) {
    expectDockForm(pictures[0], face.Name + " normal");
    expectDockForm(pictures[1], face.Name + " lit");
  }
}

std::string png(const Picture& p) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = static_cast<uint32_t>(p.Width);
  header.height = static_cast<uint32_t>(p.Height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &header);
  EXPECT_EQ(
      spng_encode_image(ctx, p.Rgba.data(), p.Rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &length, &error);
  std::string out(static_cast<const char*>(buffer), length);
  // libspng hands the buffer over to the caller; freeing the context does not release it.
  std::free(buffer);
  spng_ctx_free(ctx);
  return out;
}

TEST(AddWallpaper, CutsTheBackgroundIntoBlankKeysAndTheStrip) {
  // A background whose pixels tell their position: red = x / 4, green = y / 2.
  Picture background(854, 480);
  // The divisors keep the largest values, 853 / 4 = 213 and 479 / 2 = 239, within a byte.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 854; ++x) {
      uint8_t* px = background.at(x, y);
      px[0] = static_cast<uint8_t>(x / 4), px[1] = static_cast<uint8_t>(y / 2), px[3] = 255;
    }
  }
  Artwork art;
  // A strip face already in the map must be overwritten, so the total stays at fifteen blanks plus
  // three strip faces.
  art[stripFaces[1]] = {"dashboard", "dashboard"};
  ASSERT_TRUE(addWallpaper(art, png(background)));
  ASSERT_EQ(art.size(), 18u);
  EXPECT_NE(art.at(stripFaces[1])[0], "dashboard");

  struct Cut {
    Face face;
    int x, y, size;
  };
  // Tiles step by 148 across and 146 down from (40, 52): tile 7 is row 1, column 2, giving 336 and
  // 198. Strip pieces step by 139 from y = 57.
  const Cut cuts[] = {{blankFace(0), 40, 52, 85},   {blankFace(4), 632, 52, 85},
                      {blankFace(7), 336, 198, 85}, {blankFace(14), 632, 344, 85},
                      {stripFaces[0], 747, 57, 80}, {stripFaces[2], 747, 335, 80}};
  for (const Cut& c : cuts) {
    const KeyPictures& pictures = art.at(c.face);
    EXPECT_EQ(pictures[0], pictures[1]);
    Picture stored = decoded(pictures[0]);
    ASSERT_EQ(stored.Width, c.size);
    // Turned for the dock: the upright piece's top-left corner is now bottom left, its
    // top-right corner top left.
    const int n = c.size - 1;
    // Tolerance 6 is much tighter than the default 40, under which the next column's piece would
    // pass, as 148 pixels change red by only 37. Tile 0 should show red 10 at the bottom left and
    // 31 at the top left.
    EXPECT_TRUE(near(stored, 0, n, c.x / 4, c.y / 2, 0, 6)) << c.face.Name << c.x;
    EXPECT_TRUE(near(stored, 0, 0, (c.x + n) / 4, c.y / 2, 0, 6)) << c.face.Name << c.x;
    EXPECT_TRUE(near(stored, n, n, c.x / 4, (c.y + n) / 2, 0, 6)) << c.face.Name << c.x;
  }

  Artwork other;
  // One pixel too narrow but otherwise a valid PNG, so the size check alone decides.
  auto wrong = addWallpaper(other, png(filled(853, 1, 1, 1)));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().text(), "293S 배경 크기는 854×480이어야 합니다");
  EXPECT_FALSE(addWallpaper(other, "not a png"));
}

TEST(AddWallpaper, TheShippedBackgroundIs854By480) {
  const WebFile* file = nullptr;
  for (const WebFile& f : webFiles()) {
    if (f.Path == kBackgroundFile) file = &f;
  }
  ASSERT_NE(file, nullptr);
  auto picture = decodePng(file->Data);
  ASSERT_TRUE(picture) << picture.error().text();
  EXPECT_EQ(picture->Width, 854);
  EXPECT_EQ(picture->Height, 480);
  Artwork art;
  EXPECT_TRUE(addWallpaper(art));
  EXPECT_EQ(art.size(), 18u);
}

}  // namespace
}  // namespace vedad
