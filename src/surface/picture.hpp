#pragma once
// A plain RGBA picture and its codecs: JPEG (libjpeg-turbo) both ways, PNG (libspng) for reading.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace vedad {

struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgba;  // row by row from the top, 4 bytes a pixel

  Picture() = default;
  Picture(int w, int h) : Width(w), Height(h), Rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
  uint8_t* at(int x, int y) { return &Rgba[(static_cast<std::size_t>(y) * Width + x) * 4]; }
  const uint8_t* at(int x, int y) const {
    return &Rgba[(static_cast<std::size_t>(y) * Width + x) * 4];
  }
  bool operator==(const Picture&) const = default;
};

struct PictureSize {
  int Width = 0;
  int Height = 0;
};

// The size from a JPEG's header, without decoding the picture.
Result<PictureSize> jpegSize(std::string_view jpeg);

// Decodes a JPEG into opaque RGBA. Damaged data is an error with the decoder's message.
Result<Picture> decodeJpeg(std::string_view jpeg);

// A baseline JPEG at the given quality (1-100). The encoder writes no JFIF or other segment
// of its own: the start-of-image marker is followed by the tables. Alpha is laid over black.
Result<std::string> encodeJpeg(const Picture& picture, int quality);

// Decodes a PNG into RGBA (not premultiplied).
Result<Picture> decodePng(std::string_view png);

}  // namespace vedad
