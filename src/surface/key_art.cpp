/*
 * Turns uploaded JPEGs and a wallpaper PNG into key pictures for the dock, stored in an Artwork by
 * face. Each picture is turned by orientKey before encodeKey packs it. prepareArt handles the
 * uploaded faces, on several threads when there are enough, each filling its own Artwork, and
 * skips blank faces; addWallpaper cuts those and the strip's pictures out of the background,
 * replacing entries art already has for the same faces.
 */
#include "surface/key_art.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "http/web_files.hpp"

namespace vedad {

// A quarter turn counter-clockwise: the top right pixel (n - 1, 0) lands at (0, 0). The result is
// a square with the source's width as its side, so callers pass square pictures.
Picture orientKey(const Picture& picture) {
  const int n = picture.Width;
  Picture turned(n, n);
  for (int y = 0; y < std::min(n, picture.Height); ++y) {
    for (int x = 0; x < n; ++x) {
      const uint8_t* from = picture.at(x, y);
      std::copy(from, from + 4, turned.at(y, n - 1 - x));
    }
  }
  return turned;
}

// Works on the already turned picture. Dot k is centred at (47, 63 - 14k), so k = 0 to 3 gives y =
// 63, 49, 35, 21; seen upright in an 85-pixel face, that is a row from left to right at x = 21,
// 35, 49, 63.
void vodurTapDot(Picture& picture, int k) {
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      if (dx * dx + dy * dy > 16) continue;
      int x = 47 + dx;
      int y = 63 - 14 * k + dy;
      if (x < 0 || y < 0 || x >= picture.Width || y >= picture.Height) continue;
      uint8_t* p = picture.at(x, y);
      p[0] = 188, p[1] = 255, p[2] = 87, p[3] = 255;
    }
  }
}

Result<std::string> encodeKey(const Picture& picture) {
  auto jpeg = encodeJpeg(picture, kKeyQuality);
  if (!jpeg) return std::unexpected(jpeg.error());
  // The dock's own header replaces the start-of-image marker.
  std::string key(kKeyPrefix.begin(), kKeyPrefix.end());
  key.append(*jpeg, 2);
  if (key.size() > kMaxKeyPicture) return fail("JPEG 용량 초과");
  return key;
}

namespace {

// Prepares faces [from, to) of the catalog into art; the first failure ends the range.
Status prepareRange(const std::vector<Face>& catalog, const std::vector<std::string>& images,
                    std::size_t from, std::size_t to, Artwork& art) {
  for (std::size_t i = from; i < to; ++i) {
    const Face& face = catalog[i];
    if (face.Icon == "blank") continue;
    const int size = face.Icon == "brand" ? 80 : 85;
    const bool tap = face.Icon == "tap";
    KeyPictures pictures;
    for (int j = 0; j < (tap ? 1 : 2); ++j) {
      // Two uploads belong to each face, normal then lit; a tap face uses only the first, though
      // its second slot still counts.
      const std::string& upload = images[2 * i + j];
      if (upload.size() > kMaxUploadedPicture) return fail("키 이미지 용량 초과");
      auto header = jpegSize(upload);
      if (!header || header->Width != size || header->Height != size) {
        return fail(fmt::format("{}×{} JPEG가 필요합니다. 대시보드를 새로고침하세요", size, size));
      }
      auto decoded = decodeJpeg(upload);
      if (!decoded) return std::unexpected(decoded.error());
      Picture turned = orientKey(*decoded);
      if (tap) {
        // One painted tap face gives the faces of every tap count, dots added one by one.
        for (int k = 0; k <= 4; ++k) {
          if (k >= 1) vodurTapDot(turned, k - 1);
          auto key = encodeKey(turned);
          if (!key) return std::unexpected(key.error());
          Face counted = face;
          counted.Number = k;
          art[counted] = {*key, *key};
        }
        break;
      }
      auto key = encodeKey(turned);
      if (!key) return std::unexpected(key.error());
      pictures[j] = std::move(*key);
    }
    if (!tap) art[face] = std::move(pictures);
  }
  return {};
}

}  // namespace

Result<Artwork> prepareArt(const std::vector<Face>& catalog,
                           const std::vector<std::string>& images) {
  // This check keeps the index 2 * i + j in prepareRange inside images.
  if (images.size() != 2 * catalog.size()) return fail("키 이미지 수를 확인하세요");
  // A full upload is over a thousand faces, each decoded and encoded apart from the others, so
  // workers take blocks of faces in turn. The failure reported is the one of the earliest
  // face, as if the faces were prepared one by one; blocks after it are not started.
  constexpr std::size_t kBlock = 16;
  // 1000 faces make 63 blocks, the last with 8 faces. An empty catalog makes none, and work then
  // returns at once.
  const std::size_t blocks = (catalog.size() + kBlock - 1) / kBlock;
  const std::size_t workers =
      std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u), blocks);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> firstFailed{blocks};
  std::vector<Artwork> parts(std::max<std::size_t>(workers, 1));
  std::vector<std::optional<Error>> failures(blocks);
  auto work = [&](Artwork& part) {
    for (;;) {
      std::size_t b = next.fetch_add(1);
      // Blocks are handed out in ascending order, so those before a failed one have already been
      // taken and still run, and an earlier failure among them is found.
      if (b >= blocks || b > firstFailed.load()) return;
      auto r = prepareRange(catalog, images, b * kBlock, std::min(catalog.size(), (b + 1) * kBlock),
                            part);
      if (!r) {
        failures[b] = r.error();
        std::size_t seen = firstFailed.load();
        // Only ever lowers the mark: when blocks 7 and 5 both fail, 5 remains in whichever order
        // they finish.
        while (b < seen && !firstFailed.compare_exchange_weak(seen, b)) {
        }
      }
    }
  };
  if (workers <= 1) {
    work(parts[0]);
  } else {
    // Leaving this scope joins the workers, so failures and parts are complete before they are
    // read below.
    std::vector<std::jthread> team;
    for (std::size_t w = 0; w < workers; ++w) team.emplace_back(work, std::ref(parts[w]));
  }
  if (std::size_t b = firstFailed.load(); b < blocks) return std::unexpected(*failures[b]);
  Artwork art = std::move(parts[0]);
  for (std::size_t w = 1; w < parts.size(); ++w) art.merge(parts[w]);
  return art;
}

namespace {

// Precondition: the square at (x0, y0) lies wholly inside the background.
Status addCutOut(Artwork& art, const Picture& background, const Face& face, int x0, int y0,
                 int size) {
  Picture piece(size, size);
  for (int y = 0; y < size; ++y) {
    const uint8_t* from = background.at(x0, y0 + y);
    std::copy(from, from + 4 * size, piece.at(0, y));
  }
  auto key = encodeKey(orientKey(piece));
  if (!key) return std::unexpected(key.error());
  art[face] = {*key, *key};
  return {};
}

}  // namespace

Status addWallpaper(Artwork& art, std::string_view png) {
  auto background = decodePng(png);
  if (!background) return std::unexpected(background.error());
  // The fixed cut-out positions rely on this size: the last tile ends at 717×429 and the last
  // strip picture at 827×415.
  if (background->Width != kBackgroundWidth || background->Height != kBackgroundHeight) {
    return fail("293S 배경 크기는 854×480이어야 합니다");
  }
  for (int t = 0; t < 15; ++t) {
    int column = t % 5;
    int row = t / 5;
    if (auto r = addCutOut(art, *background, blankFace(t), 40 + 148 * column, 52 + 146 * row, 85);
        !r) {
      return r;
    }
  }
  const int stripY[3] = {57, 195, 335};
  for (int s = 0; s < 3; ++s) {
    if (auto r = addCutOut(art, *background, stripFaces[s], 747, stripY[s], 80); !r) return r;
  }
  return {};
}

Status addWallpaper(Artwork& art) {
  for (const WebFile& f : webFiles()) {
    if (f.Path == kBackgroundFile) return addWallpaper(art, f.Data);
  }
  return fail(fmt::format("{}: 파일이 없습니다", kBackgroundFile));
}

}  // namespace vedad
