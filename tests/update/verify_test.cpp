/*
 * Runs the setup verification and the hand-over against small shell scripts written into temporary
 * folders, so real processes, exit codes and environments are exercised. The verifier cases call
 * verifySetup directly and compare its result, error text and duration. The launch cases go
 * through launchUpdate with a verifier script that accepts a single version, then judge the
 * outcome from the files the scripts leave behind.
 */
#include "update/verify.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "support.hpp"
#include "support/timing.hpp"
#include "update/launch.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// Waits for a file that another process writes.
std::string awaitFile(const std::string& path) {
  // The shell creates the output file before its commands have filled it, so the wait is for the
  // marker touched afterwards; waiting for the file itself could return half a record.
  testing::eventually([&] { return test::exists(path + ".done"); });
  return test::readText(path);
}

TEST(VerifySetup, ExitStatusDecides) {
  test::TempDir dir;
  const std::string seen = dir / "seen";
  test::writeText(
      dir / "accept",
      "#!/bin/sh\necho \"$KR570_SETUP_PATH|$KR570_SETUP_VERSION|$KR570_SETUP_SHA|$HOME\" "
      "> " +
          seen + "\nexit 0\n",
      true);
  test::writeText(dir / "reject", "#!/bin/sh\nexit 3\n", true);
  // Sleeps far beyond the 300 ms limit, so the case can end in time only if the script is killed.
  test::writeText(dir / "slow", "#!/bin/sh\nsleep 30\n", true);
  test::writeText(dir / "not-executable", "#!/bin/sh\nexit 0\n");
  setenv("KR570_SETUP_SHA", "inherited", 1);

  struct Case {
    std::string verifier;
    bool genuine;
    std::string error;  // a part of the error text
  };
  // The relative "accept" shares its name with the working script, yet must be refused for its
  // form.
  const Case cases[] = {
      {dir / "accept", true, ""},
      {dir / "reject", false, "exit status 3"},
      {dir / "slow", false, "killed after 300 ms"},
      {dir / "not-executable", false, "Permission denied"},
      {dir / "missing", false, "No such file"},
      {"accept", false, "not an absolute path"},
      {"", false, "no setup verifier"},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    auto r = verifySetup(c.verifier, {"/tmp/setup-1.exe"}, "1.2.3", "abc", 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms + testing::kLateBy) << c.verifier;
    EXPECT_EQ(r.has_value(), c.genuine) << c.verifier;
    if (!r) {
      EXPECT_NE(r.error().text().find(c.error), std::string::npos) << r.error().text();
    }
  }
  unsetenv("KR570_SETUP_SHA");
  // The three variables replace inherited ones; the rest of the environment is passed on.
  EXPECT_EQ(test::readText(seen),
            "/tmp/setup-1.exe|1.2.3|abc|" + std::string(getenv("HOME")) + "\n");
}

struct Staged {
  // Declared first because the paths below are initialised from it.
  test::TempDir dir;
  std::string folder = dir / "Updates";
  std::string record = dir / "record";
  std::string verified = dir / "verified";

  Staged() {
    // The stand-in setup program records its arguments, working folder and open descriptors.
    test::writeText(folder + "/" + kSetupName,
                    "#!/bin/sh\n{ echo \"$*\"; pwd; ls /proc/$$/fd; } > " + record + "\ntouch " +
                        record + ".done\n",
                    true);
    test::writeText(folder + "/latest.json", "{}");
    // Keeps a copy of the bytes it was given to check, and its last command sets the exit status:
    // 2.0.0 gives 0, 2.0.1 gives 1.
    test::writeText(dir / "verifier",
                    "#!/bin/sh\ncat \"$KR570_SETUP_PATH\" > " + verified +
                        " || exit 1\n"
                        "[ \"$KR570_SETUP_VERSION\" = 2.0.0 ]\n",
                    true);
  }
};

TEST(LaunchUpdate, StartsExactlyTheVerifiedFile) {
  Staged s;
  // A descriptor this program leaves open must not reach the setup program.
  int leaked = ::dup2(::open("/dev/null", O_RDONLY), 200);
  auto r = launchUpdate(s.folder, "2.0.0", "hash", setupVerification(s.dir / "verifier"));
  ::close(leaked);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE(test::exists(s.folder + "/latest.json"));
  EXPECT_EQ(test::readText(s.verified), test::readText(s.folder + "/" + kSetupName));

  std::string record = awaitFile(s.record);
  std::istringstream lines(record);
  std::string args, cwd, fd;
  std::getline(lines, args);
  std::getline(lines, cwd);
  EXPECT_EQ(args, "/S /KR570Restart");
  EXPECT_EQ(cwd, s.folder);
  // After the arguments and the folder, each remaining line is one open descriptor number.
  while (std::getline(lines, fd)) {
    EXPECT_NE(fd, "200");
  }
}

TEST(LaunchUpdate, RefusedOrMissingProgramIsNotStarted) {
  Staged s;
  auto refused = launchUpdate(s.folder, "2.0.1", "hash", setupVerification(s.dir / "verifier"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(test::exists(s.folder + "/latest.json"));

  // The version is now the accepted one, so the missing program is what makes this launch fail.
  std::filesystem::remove(s.folder + "/" + kSetupName);
  EXPECT_FALSE(launchUpdate(s.folder, "2.0.0", "hash", setupVerification(s.dir / "verifier")));
  // A setup program runs on its own, so one started by mistake needs time to leave its record.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(test::exists(s.record));
}

}  // namespace
}  // namespace vedad
