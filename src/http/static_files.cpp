/*
 * Looks up a built-in file by its URL path and names the content type for a file name. Both are
 * linear scans over short tables.
 */
#include "http/static_files.hpp"

#include <string>

namespace vedad {

const WebFile* findWebFile(std::string_view urlPath) {
  if (urlPath.empty() || urlPath.front() != '/') return nullptr;
  std::string name(urlPath.substr(1));
  // "/" becomes "index.html" and "/help/" becomes "help/index.html"; "/help" stays "help" and must
  // match a file exactly.
  if (name.empty() || name.back() == '/') name += "index.html";
  for (const WebFile& f : webFiles()) {
    if (f.Path == name) return &f;
  }
  return nullptr;
}

std::string_view contentType(std::string_view name) {
  struct Kind {
    std::string_view Extension, Type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
  };
  for (const Kind& k : kinds) {
    // The comparison is case-sensitive and needs something before the extension: "a.png" matches,
    // "a.PNG" and a bare ".png" fall through to the default.
    if (name.size() > k.Extension.size() && name.ends_with(k.Extension)) return k.Type;
  }
  return "application/octet-stream";
}

}  // namespace vedad
