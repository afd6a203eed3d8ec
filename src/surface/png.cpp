// PNG through libspng.
#include <spng.h>

#include <memory>

#include "surface/picture.hpp"

namespace vedad {

Result<Picture> decodePng(std::string_view png) {
  // Frees the context on every return path below.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return fail("PNG: out of memory");
  int err = spng_set_png_buffer(ctx.get(), png.data(), png.size());
  spng_ihdr header{};
  // Each step runs only when the one before gave 0, so the first failure is the one reported.
  if (err == 0) err = spng_get_ihdr(ctx.get(), &header);
  std::size_t size = 0;
  if (err == 0) err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
  if (err != 0) return fail(std::string("PNG: ") + spng_strerror(err));
  Picture picture;
  picture.Width = static_cast<int>(header.width);
  picture.Height = static_cast<int>(header.height);
  // The size was asked for in RGBA8, the format decoded below, so the buffer has the length the
  // decoder needs.
  picture.Rgba.resize(size);
  err = spng_decode_image(ctx.get(), picture.Rgba.data(), size, SPNG_FMT_RGBA8, 0);
  if (err != 0) return fail(std::string("PNG: ") + spng_strerror(err));
  return picture;
}

}  // namespace vedad
