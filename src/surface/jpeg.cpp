// JPEG through libjpeg-turbo's libjpeg interface.
//
// libjpeg reports errors by calling a function that must not return; it jumps back with
// longjmp. The functions that call setjmp therefore hold no object with a destructor: what
// outlives an error is owned by their callers.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "surface/picture.hpp"

namespace vedad {
namespace {

struct Trap {
  jpeg_error_mgr Manager;  // first, so the library's pointer is also ours
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr info) {
  Trap* trap = reinterpret_cast<Trap*>(info->err);
  (*info->err->format_message)(info, trap->Message);
  std::longjmp(trap->Jump, 1);
}

// Warnings are damaged data ("Corrupt JPEG data: ...", a premature end): a key picture with
// made-up grey rows is refused rather than stored.
void onMessage(j_common_ptr info, int level) {
  if (level < 0) onError(info);
}

Trap* armed(Trap& trap) {
  jpeg_std_error(&trap.Manager);
  trap.Manager.error_exit = onError;
  trap.Manager.emit_message = onMessage;
  trap.Message[0] = 0;
  return &trap;
}

// Reads the header, and unless headerOnly the whole picture into pixels (RGBA).
bool decodeInto(std::string_view jpeg, bool headerOnly, Trap& trap, jpeg_decompress_struct& d,
                std::vector<uint8_t>& pixels, PictureSize& size) {
  d.err = &armed(trap)->Manager;
  if (setjmp(trap.Jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&d, TRUE);
  size.Width = static_cast<int>(d.image_width);
  size.Height = static_cast<int>(d.image_height);
  if (!headerOnly) {
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    const std::size_t stride = static_cast<std::size_t>(d.output_width) * 4;
    pixels.resize(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = pixels.data() + stride * d.output_scanline;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  return true;
}

bool encodeInto(const uint8_t* rgb, int width, int height, int quality, Trap& trap,
                jpeg_compress_struct& c, unsigned char** out, unsigned long* outSize) {
  c.err = &armed(trap)->Manager;
  if (setjmp(trap.Jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, out, outSize);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // The dock wants its own fixed JFIF header in front, so the encoder writes none.
  c.write_JFIF_header = FALSE;
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * c.next_scanline);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

}  // namespace

Result<PictureSize> jpegSize(std::string_view jpeg) {
  Trap trap;
  jpeg_decompress_struct d{};
  std::vector<uint8_t> none;
  PictureSize size;
  if (!decodeInto(jpeg, true, trap, d, none, size)) {
    // The frame header gives the size even when what follows it is damaged; decoding the
    // picture then reports the damage.
    if (d.image_width == 0 || d.image_height == 0) return fail(trap.Message);
    return PictureSize{static_cast<int>(d.image_width), static_cast<int>(d.image_height)};
  }
  return size;
}

Result<Picture> decodeJpeg(std::string_view jpeg) {
  Trap trap;
  jpeg_decompress_struct d{};
  Picture picture;
  PictureSize size;
  if (!decodeInto(jpeg, false, trap, d, picture.Rgba, size)) return fail(trap.Message);
  picture.Width = size.Width;
  picture.Height = size.Height;
  return picture;
}

Result<std::string> encodeJpeg(const Picture& picture, int quality) {
  if (picture.Width <= 0 || picture.Height <= 0) return fail("JPEG: 빈 그림");
  std::vector<uint8_t> rgb(static_cast<std::size_t>(picture.Width) * picture.Height * 3);
  for (std::size_t i = 0, o = 0; o < rgb.size(); i += 4, o += 3) {
    const uint8_t* p = &picture.Rgba[i];
    for (int k = 0; k < 3; ++k) rgb[o + k] = static_cast<uint8_t>((p[k] * p[3] + 127) / 255);
  }
  // Room for any encoding of the picture, so the library never has to grow the buffer.
  std::vector<unsigned char> space(rgb.size() * 2 + 65536);
  unsigned char* out = space.data();
  unsigned long outSize = static_cast<unsigned long>(space.size());
  Trap trap;
  jpeg_compress_struct c{};
  bool ok = encodeInto(rgb.data(), picture.Width, picture.Height, quality, trap, c, &out, &outSize);
  std::string result;
  if (ok) result.assign(reinterpret_cast<const char*>(out), outSize);
  if (out != space.data()) std::free(out);
  if (!ok) return fail(trap.Message);
  return result;
}

}  // namespace vedad
