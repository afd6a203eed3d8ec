// Starts the real program as an installed copy with a staged release.
#include <gtest/gtest.h>

#include <thread>

#include "base/json.hpp"
#include "support.hpp"
#include "support/process.hpp"
#include "support/timing.hpp"
#include "update/stage.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

const std::string kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

struct Installed {
  test::TempDir dir;
  std::string folder = dir / "cache/KR570 Vedad/Updates";
  std::string record = dir / "setup-record";

  explicit Installed(const std::string& staged) {
    boost::json::object o;
    o["InstallLocation"] = std::filesystem::path(VEDAD_EXE).parent_path().string();
    o["DisplayVersion"] = "1.2.9";
    o["UpdateBase"] = "https://127.0.0.1:1/rel/";  // refused at once: no network is reached
    o["Verifier"] = dir / "verifier";
    test::writeText(dir / "config/KR570Vodur/uninstall.json", json::encode(o));
    test::writeText(dir / "verifier", "#!/bin/sh\n[ \"$KR570_SETUP_SHA\" = " + kHash + " ]\n",
                    true);
    test::writeText(folder + "/latest.json",
                    R"({"version":")" + staged + R"(","sha256":")" + kHash + "\"}");
    // Shell built-ins only: PATH holds no programs, so no browser starts either.
    test::writeText(
        folder + "/" + kSetupName,
        "#!/bin/sh\n{ echo \"$*\"; pwd;\n"
        "while read k v; do [ \"$k\" = SigBlk: ] && echo \"$v\"; done < /proc/$$/status; } > '" +
            record + "'\n: > '" + record + ".done'\n",
        true);
    std::filesystem::create_directories(dir / "empty");
  }

  testing::Process start() {
    return testing::Process({}, {{"XDG_CONFIG_HOME", dir / "config"},
                                 {"XDG_CACHE_HOME", dir / "cache"},
                                 {"TALVIK_DATA", dir / "data"},
                                 {"HOME", dir.path()},
                                 {"PATH", dir / "empty"}});
  }
};

TEST(ProcessUpdate, HandsOverToVerifiedNewerRelease) {
  Installed in("1.3.0");
  auto program = in.start();
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(testing::eventually([&] { return test::exists(in.record + ".done"); }));
  // Started with its arguments, in the update folder, with no signal blocked.
  EXPECT_EQ(test::readText(in.record), "/S /KR570Restart\n" + in.folder + "\n0000000000000000\n");
  EXPECT_EQ(test::names(in.folder), std::vector<std::string>{kSetupName});
  // Nothing started: no dashboard line, no show saved.
  EXPECT_EQ(program.err().find("http://127.0.0.1:45120/"), std::string::npos) << program.err();
  EXPECT_FALSE(test::exists(in.dir / "data"));
}

TEST(ProcessUpdate, RunsOnWhenStagedReleaseIsNotNewer) {
  Installed in("1.2.9");
  auto program = in.start();
  ASSERT_TRUE(program.waitForError("http://127.0.0.1:45120/")) << program.err();
  EXPECT_TRUE(test::names(in.folder).empty());
  EXPECT_FALSE(test::exists(in.record));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
}

}  // namespace
}  // namespace vedad
