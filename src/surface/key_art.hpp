#pragma once
// Key art: the pictures the dashboard painted for the catalog's faces, checked, turned for the
// dock and re-encoded, and the background picture cut into the blank keys and the strip.
//
// No lock: these use only their inputs and the embedded background file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "surface/face.hpp"
#include "surface/picture.hpp"

namespace vedad {

inline constexpr std::size_t kMaxUploadedPicture = 24576;  // as sent by the dashboard
inline constexpr std::size_t kMaxKeyPicture = 5120;        // as stored: at most 10 data reports
inline constexpr int kKeyQuality = 77;
// Start of image and the JFIF header (1.01, no density unit, 1 x 1, no thumbnail) that the dock
// expects in front of every key picture.
inline constexpr std::array<uint8_t, 20> kKeyPrefix = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A,
                                                       0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00,
                                                       0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
inline constexpr std::string_view kBackgroundFile = "KR570-Vedad-293S.png";
inline constexpr int kBackgroundWidth = 854;
inline constexpr int kBackgroundHeight = 480;

// Checks and prepares one upload: images holds two pictures per catalog face (normal, lit).
// Blank faces are skipped; a tap face yields the faces with Numbers 0 to 4 (0 to 4 dots lit).
// Any failure returns its message and nothing prepared.
Result<Artwork> prepareArt(const std::vector<Face>& catalog,
                           const std::vector<std::string>& images);

// Adds the background's cut-outs for the 15 blank faces and the three strip faces (replacing
// the dashboard's strip pictures). The first form uses the embedded background file.
Status addWallpaper(Artwork& art);
Status addWallpaper(Artwork& art, std::string_view png);

// The picture turned 90 degrees counter-clockwise for the dock: source (x, y) lands at
// (y, N - 1 - x) in an N x N result, N the source's width.
Picture orientKey(const Picture& picture);

// Lights tap dot k (0-3) in a turned tap picture: a disc of radius 4 in #bcff57.
void vodurTapDot(Picture& picture, int k);

// Baseline JPEG at quality 77 behind kKeyPrefix; over 5120 bytes is "JPEG 용량 초과".
Result<std::string> encodeKey(const Picture& picture);

}  // namespace vedad
