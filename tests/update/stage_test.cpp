/*
 * Drives stageUpdate against a local TLS server that offers a manifest and a setup program, and
 * looks at what is left in the update folder. A release goes through the manifest, the download
 * under a temporary name, the check of hash and verifier, and only then the final names; the tests
 * break one of these steps at a time. FakeVerify takes the place of the real verification and
 * records which file was checked. On systems other than Windows the staged program, a small shell
 * script, is also started through launchUpdate.
 */
#include "update/stage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support.hpp"
#include "support/timing.hpp"
#include "tls_server.hpp"
#include "update/digest.hpp"
#include "update/fetch.hpp"
#include "update/launch.hpp"

namespace vedad {
namespace {

using test::Reply;

// Run by the hand-over in the update folder.
const std::string kProgram = "#!/bin/sh\n: > ran\n";

std::string hashOf(const std::string& data) {
  Sha256 d;
  d.add(data);
  return d.hex();
}

std::string upper(std::string s) {
  // The cast is needed because toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string manifestFor(const std::string& version, const std::string& hash) {
  return R"({"version": ")" + version + R"(", "sha256": ")" + hash + "\"}\n";
}

// Records every verification and answers with the given result; the file must exist when
// it is checked.
struct FakeVerify {
  // Grows by one path per check, refused ones included, so both the number of checks and the name
  // a file had at that moment can be tested.
  std::vector<std::string> paths;
  std::optional<std::string> refuse;
  // The returned function points back to this object, which must outlive it. refuse is read at
  // each call, so a test can switch from accepting to refusing in between.
  Verify fn() {
    return [this](const SetupFile& f, const std::string&, const std::string&) -> Status {
      paths.push_back(f.Path);
      if (!test::exists(f.Path)) return fail("missing " + f.Path);
      if (refuse) return fail(*refuse);
      return {};
    };
  }
};

// Counts the requests for the program below /rel/, so a reused release leaves the number at 1 and
// a repeated download makes it 2.
int downloads(test::TlsServer& server) {
  int n = 0;
  for (const auto& r : server.requests()) n += r == std::string("/rel/") + kSetupName;
  return n;
}

TEST(StageUpdate, StagesVerifiedReleaseAndReusesIt) {
  // The hash is given in upper case, so the release is accepted only if the comparison ignores
  // case.
  const std::string manifest = manifestFor("1.3.0", upper(hashOf(kProgram)));
  test::TlsServer server(test::files({{"/rel/latest.json", {.body = manifest}},
                                      {std::string("/rel/") + kSetupName, {.body = kProgram}}}));
  test::TempDir dir;
  const std::string folder = dir / "Updates";
  FakeVerify verify;
  auto client = newHttpsClient();

  // The base address ends in two slashes here and in none further down; both must lead to
  // /rel/latest.json, as the server matches paths exactly.
  auto staged = stageUpdate(*client, server.origin() + "/rel//", folder, "1.2.9", verify.fn());
  ASSERT_TRUE(staged) << staged.error().text();
  EXPECT_EQ(*staged, "1.3.0");
  EXPECT_EQ(test::names(folder), (std::vector<std::string>{kSetupName, "latest.json"}));
  EXPECT_EQ(test::readText(folder + "/latest.json"), manifest);
  EXPECT_EQ(test::readText(folder + "/" + kSetupName), kProgram);
  // The download was verified before it got its name.
  ASSERT_EQ(verify.paths.size(), 1u);
  const std::filesystem::path download(verify.paths[0]);
  EXPECT_EQ(download.parent_path(), std::filesystem::path(folder)) << verify.paths[0];
  EXPECT_TRUE(download.filename().string().starts_with("setup-")) << verify.paths[0];
  EXPECT_TRUE(verify.paths[0].ends_with(".exe")) << verify.paths[0];

  // The manifest is asked for again, but the program on disk still matches it. It is verified in
  // place under its final name and not downloaded.
  auto again = stageUpdate(*client, server.origin() + "/rel", folder, "1.2.9", verify.fn());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, "1.3.0");
  EXPECT_EQ(downloads(server), 1);
  EXPECT_EQ(std::filesystem::path(verify.paths.back()), std::filesystem::path(folder) / kSetupName);

  // What was staged can be handed over to.
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(folder + "/" + kSetupName).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // The program here is a shell script; tests/windows hands a real program over.
  ASSERT_TRUE(launchUpdate(folder, "1.3.0", hashOf(kProgram), verify.fn()));
  // The script writes "ran" to its working directory, so finding it here also shows that it was
  // started in the update folder. It runs on its own after launchUpdate returns, hence the wait.
  EXPECT_TRUE(testing::eventually([&] { return test::exists(folder + "/ran"); }));
#endif
  // Makes sure that a complete staged release is there for the next step, whatever the hand-over
  // did with the manifest.
  test::writeText(folder + "/latest.json", manifest);

  // A staged program that no longer verifies is downloaded again.
  verify.refuse = "tampered";
  EXPECT_FALSE(stageUpdate(*client, server.origin() + "/rel", folder, "1.2.9", verify.fn()));
  EXPECT_EQ(downloads(server), 2);
}

TEST(StageUpdate, FailuresLeaveNoProgramBehind) {
  const std::string good = manifestFor("2.0.0", hashOf(kProgram));
  struct Case {
    const char* name;
    std::string manifest;
    Reply setup;
    std::optional<std::string> refuse;
    std::string installed;
    std::string error;  // empty: nothing newer, nothing touched
  };
  // Each failing row has a single fault; the rest of it would be accepted. A setup of kMaxSetup +
  // 1 bytes is only announced, never sent, because the announced length alone must be enough to
  // refuse it. The last row is no failure: 2.0.0 is already installed.
  const Case cases[] = {
      {"checksum",
       manifestFor("2.0.0", hashOf("other")),
       {.body = kProgram},
       {},
       "1.0.0",
       kChecksumMismatch},
      {"verifier", good, {.body = kProgram}, "signature not valid", "1.0.0", "signature not valid"},
      {"announced too long",
       good,
       {.body = "", .announced = kMaxSetup + 1},
       {},
       "1.0.0",
       "업데이트 응답 오류 (200)"},
      {"empty program", good, {.body = ""}, {}, "1.0.0", kBadSize},
      {"program missing", good, {.status = 404}, {}, "1.0.0", "업데이트 응답 오류 (404)"},
      {"bad manifest", "{", {.body = kProgram}, {}, "1.0.0", "잘못된 배포 정보"},
      {"same version", good, {.body = kProgram}, {}, "2.0.0", ""},
  };
  // Server, folder and verifier are made anew for each row, so nothing staged by one can help the
  // next.
  for (const auto& c : cases) {
    test::TlsServer server(test::files(
        {{"/latest.json", {.body = c.manifest}}, {std::string("/") + kSetupName, c.setup}}));
    test::TempDir dir;
    const std::string folder = dir / "Updates";
    FakeVerify verify;
    verify.refuse = c.refuse;
    // An older staged release stays as it was.
    if (c.name != std::string("same version")) {
      test::writeText(folder + "/latest.json", manifestFor("1.5.0", hashOf("old")));
      test::writeText(folder + "/" + kSetupName, "old");
    }
    auto client = newHttpsClient();
    auto staged = stageUpdate(*client, server.origin(), folder, c.installed, verify.fn());
    if (c.error.empty()) {
      ASSERT_TRUE(staged) << c.name << ": " << staged.error().text();
      EXPECT_EQ(*staged, "") << c.name;
      EXPECT_FALSE(test::exists(folder)) << c.name;
      EXPECT_EQ(downloads(server), 0) << c.name;
      continue;
    }
    ASSERT_FALSE(staged) << c.name;
    EXPECT_EQ(staged.error().message(), c.error) << c.name;
    // Exactly these two names: a download left under its temporary name would appear as a third.
    EXPECT_EQ(test::names(folder), (std::vector<std::string>{kSetupName, "latest.json"})) << c.name;
    EXPECT_EQ(test::readText(folder + "/" + kSetupName), "old") << c.name;
  }
}

}  // namespace
}  // namespace vedad

namespace vedad {
namespace {

TEST(StageUpdate, ManifestThatCannotBeStoredLeavesNoTemporaryFile) {
  test::TlsServer server(
      test::files({{"/latest.json", {.body = manifestFor("2.0.0", hashOf(kProgram))}},
                   {std::string("/") + kSetupName, {.body = kProgram}}}));
  test::TempDir dir;
  const std::string folder = dir / "Updates";
  // The folder holds a file, so the manifest cannot take its name. The program has its final name
  // by then, which is why it is still found below.
  test::writeText(folder + "/latest.json/keep", "");  // a folder in the manifest's place
  FakeVerify verify;
  auto client = newHttpsClient();
  auto staged = stageUpdate(*client, server.origin(), folder, "1.0.0", verify.fn());
  ASSERT_FALSE(staged);
  // The program without a manifest is a leftover that the next start removes.
  EXPECT_EQ(test::names(folder), (std::vector<std::string>{kSetupName, "latest.json"}));
}

}  // namespace
}  // namespace vedad
