/*
 * Encodes a text as a QR code and draws each dark module as a unit square in a single SVG path.
 */
#include "remote/qr.hpp"

#include <memory>

#include <fmt/format.h>
#include <qrencode.h>

namespace vedad {

Result<std::string> qrSvg(std::string_view text) {
  const std::string input(text);
  // Version 0 lets the library pick the smallest size that holds the text. The pointer frees the
  // code on each way out.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(input.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return fail("QR 코드를 만들 수 없습니다");
  const int width = code->width;
  constexpr int kQuiet = 4;  // the blank border a scanner needs
  const int size = width + 2 * kQuiet;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    std::to_string(size) + " " + std::to_string(size) +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
                    "fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // The lowest bit of each module is whether it is dark.
      if ((code->data[y * width + x] & 1) == 0) continue;
      // Shifted by the border, the top left module becomes "M4 4h1v1h-1z"; a code 21 modules wide
      // gives a 29 by 29 drawing.
      svg += fmt::format("M{} {}h1v1h-1z", x + kQuiet, y + kQuiet);
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace vedad
