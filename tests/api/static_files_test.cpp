/*
 * Checks that contentType goes by the name's extension: text formats carry a UTF-8 charset, images
 * and JSON do not, and a name without an extension, such as ".js" with its leading dot, falls back
 * to application/octet-stream.
 */
#include "http/static_files.hpp"

#include <gtest/gtest.h>

namespace vedad {
namespace {

TEST(StaticFiles, ContentTypeByExtension) {
  struct {
    const char* name;
    const char* type;
  } const cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"app.js", "text/javascript; charset=utf-8"},
      {"style.css", "text/css; charset=utf-8"},
      {"i.svg", "image/svg+xml"},
      {"dock.png", "image/png"},
      {"LICENSE.txt", "text/plain; charset=utf-8"},
      {"a.json", "application/json"},
      {"noext", "application/octet-stream"},
      {".js", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(contentType(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace vedad
