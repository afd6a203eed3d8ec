/*
 * Decides whether a manifest offers something newer than the installed version; size, JSON, both
 * versions and the hash are checked before the comparison, so a malformed manifest is an error
 * even if it offers nothing new.
 */
#include "update/release.hpp"

#include <array>

#include "base/json.hpp"
#include "update/version.hpp"

namespace vedad {
namespace {

bool isHash(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

Result<Release> parseRelease(std::string_view manifest, std::string_view installed) {
  if (manifest.size() > kMaxManifest) return fail(kBadManifest);
  auto doc = json::parse(manifest);
  if (!doc) return fail(kBadManifest, doc.error());
  Release r;
  static constexpr std::array<std::string_view, 2> kNames{"version", "sha256"};
  auto read = json::forFields(*doc, kNames, [&](std::size_t i, const boost::json::value& v) {
    return json::readInto(v, i == 0 ? r.Version : r.SHA256);
  });
  if (!read) return fail(kBadManifest, read.error());

  auto offered = versionNumber(r.Version);
  auto current = versionNumber(installed);
  if (!offered || !current || !isHash(r.SHA256)) return fail(kBadVersionOrHash);
  if (*current < *offered) return r;
  // An equal or older offer is no error; stageUpdate and beginUpdates recognise it by the empty
  // Version.
  return Release{};
}

}  // namespace vedad
