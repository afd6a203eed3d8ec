/*
 * Checks how version texts, release manifests and update addresses are judged, using tables of
 * accepted and refused input. Versions turn into numbers whose order is the order of the releases,
 * and a manifest yields a release only if its version is newer than the installed one. The tests
 * work on texts alone and need neither a server nor files.
 */
#include "update/release.hpp"

#include <gtest/gtest.h>

#include "update/updates.hpp"
#include "update/version.hpp"

namespace vedad {
namespace {

// 64 hexadecimal digits. Only its form matters here, as no data is hashed against it.
const std::string kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(VersionNumber, ValidAndInvalidTexts) {
  struct Case {
    const char* text;
    std::optional<uint64_t> number;
  };
  // Each part takes 16 bits, so 1.2.3 becomes 4294967296 + 131072 + 3 = 4295098371. A part of
  // 65536 would spill into the one before it and is refused, as are leading zeros, signs, spaces
  // and a missing or extra part.
  const Case cases[] = {
      {"0.0.0", 0},
      {"1.2.3", (1ull << 32) + (2ull << 16) + 3},
      {"65535.65535.65535", (65535ull << 32) + (65535ull << 16) + 65535},
      {"1.02.3", {}},
      {"1.2", {}},
      {"1.2.3.4", {}},
      {"1.2.65536", {}},
      {"1.2.-1", {}},
      {"1.2.+1", {}},
      {"1.2. 3", {}},
      {"1..3", {}},
      {"1.2.3.", {}},
      {"", {}},
      {"v1.2.3", {}},
      {"1.2.100000", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(versionNumber(c.text), c.number) << c.text;
  // As plain text 1.2.10 would sort before 1.2.9.
  EXPECT_GT(versionNumber("1.2.10"), versionNumber("1.2.9"));
  // The closest pair across a major version: the two numbers differ by exactly 1.
  EXPECT_GT(versionNumber("2.0.0"), versionNumber("1.65535.65535"));
}

TEST(ParseRelease, NewerSameOlderAndBadManifests) {
  auto manifest = [](const std::string& version, const std::string& hash) {
    return R"({"version":")" + version + R"(","sha256":")" + hash + R"("})";
  };
  struct Case {
    std::string manifest;
    std::string installed;
    std::string version;  // expected newer version, empty for none
    std::string error;    // expected error message
  };
  // Two kinds of refusal are kept apart. Text that is no JSON object of the expected types, has
  // something after the object or exceeds 4096 bytes is a bad manifest; a readable one with an
  // unusable version or hash is reported as such, and so is null. The hash cases are 62 digits,
  // then 64 characters ending in one that is not hexadecimal.
  const Case cases[] = {
      {manifest("1.2.10", kHash), "1.2.9", "1.2.10", ""},
      {manifest("1.2.3", kHash), "1.2.3", "", ""},
      {manifest("1.2.2", kHash), "1.2.3", "", ""},
      // Keys match without regard to case; other keys are ignored.
      {R"({"VERSION":"2.0.0","Sha256":")" + kHash + R"(","notes":[1,2]})", "1.0.0", "2.0.0", ""},
      {manifest("2.0.0", "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"),
       "1.0.0", "2.0.0", ""},
      {manifest("1.02.3", kHash), "1.0.0", "", kBadVersionOrHash},
      {manifest("2.0.0", kHash), "1.2", "", kBadVersionOrHash},
      {manifest("2.0.0", kHash.substr(2)), "1.0.0", "", kBadVersionOrHash},
      {manifest("2.0.0", kHash.substr(1) + "g"), "1.0.0", "", kBadVersionOrHash},
      {"null", "1.0.0", "", kBadVersionOrHash},
      {"{", "1.0.0", "", kBadManifest},
      {"[1]", "1.0.0", "", kBadManifest},
      {R"({"version":2})", "1.0.0", "", kBadManifest},
      {manifest("2.0.0", kHash) + "{}", "1.0.0", "", kBadManifest},
      {manifest("2.0.0", kHash) + std::string(4096, ' '), "1.0.0", "", kBadManifest},
  };
  for (const auto& c : cases) {
    auto r = parseRelease(c.manifest, c.installed);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.manifest;
      EXPECT_EQ(r.error().message(), c.error) << c.manifest;
      continue;
    }
    // A release that is the same or older is a success, not an error: version and hash then both
    // come back empty.
    ASSERT_TRUE(r) << c.manifest << ": " << r.error().text();
    EXPECT_EQ(r->Version, c.version) << c.manifest;
    EXPECT_EQ(r->SHA256.empty(), c.version.empty()) << c.manifest;
  }
  // Exactly 4096 bytes is still a manifest.
  std::string full = manifest("2.0.0", kHash);
  // Spaces after the object are valid JSON, so the length alone decides, here and in the last row
  // of the table.
  full += std::string(4096 - full.size(), ' ');
  EXPECT_TRUE(parseRelease(full, "1.0.0"));
}

TEST(UpdateBase, Pattern) {
  // Accepted are a lower-case https scheme, a host, an optional port and plain path segments with
  // at most one slash at the end. User names, queries, fragments, percent signs, blanks, line ends
  // and empty segments are refused, as is a colon without a port number.
  const std::pair<std::string, bool> cases[] = {
      {"https://updates.example.com", true},
      {"https://updates.example.com/", true},
      {"https://127.0.0.1:8443/kr570/stable_1.x~/", true},
      {"https://a-b.c/x/y/z", true},
      {"http://updates.example.com/", false},
      {"HTTPS://updates.example.com/", false},
      {"https://user@updates.example.com/", false},
      {"https://updates.example.com/?q=1", false},
      {"https://updates.example.com/#top", false},
      {"https://updates.example.com/a b", false},
      {"https://updates.example.com/a%20b", false},
      {"https://updates.example.com//", false},
      {"https://:443/", false},
      {"https://updates.example.com:/", false},
      {"https://updates.example.com/\n", false},
      {"https://updates.example.com:443", true},
      {"https://updates.example.com:443/a/b.c/", true},
      {"https://updates.example.com:443x", false},
      {"https://", false},
      {"https://host/a/?", false},
  };
  for (const auto& [address, valid] : cases) EXPECT_EQ(validUpdateBase(address), valid) << address;
  // A long address in the installation record is judged, not a crash.
  std::string deep = "https://updates.example.com";
  // Adds 400000 characters. Matching that recursed for each segment could run out of stack at this
  // length.
  for (int i = 0; i < 200000; ++i) deep += "/a";
  EXPECT_TRUE(validUpdateBase(deep));
  // The fault sits at the very end, so the whole address has to be read before it can be refused.
  EXPECT_FALSE(validUpdateBase(deep + "//"));
}

}  // namespace
}  // namespace vedad
