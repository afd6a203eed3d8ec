// The program reads no OpenSSL configuration file: one planted in a folder a user can write
// could name a DLL that OpenSSL then loads into the program.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "tls_server.hpp"
#include "update/fetch.hpp"

namespace vedad {
namespace {

namespace fs = std::filesystem;

// The folder in OpenSSL_version's "OPENSSLDIR: \"...\"" form.
std::string folderOf(int which) {
  std::string_view text = OpenSSL_version(which);
  auto open = text.find('"');
  return std::string(text.substr(open + 1, text.rfind('"') - open - 1));
}

// Removes the files when this goes away, whatever the test's outcome.
struct Planted {
  std::vector<fs::path> Files;
  ~Planted() {
    std::error_code ec;
    for (const auto& file : Files) fs::remove(file, ec);
  }
};

// Each test runs in a process of its own, so OpenSSL has read nothing before the files are put
// in place; the client prepares OpenSSL, as the program does first thing, before the server
// makes its certificates.
TEST(OpenSslConfig, APlantedFileIsNotRead) {
  const std::string kSystemFolder = "C:/Program Files/Common Files/SSL";
  EXPECT_EQ(folderOf(OPENSSL_DIR), kSystemFolder);
  EXPECT_EQ(folderOf(OPENSSL_ENGINES_DIR), kSystemFolder + "/engines-3");
  EXPECT_EQ(folderOf(OPENSSL_MODULES_DIR), kSystemFolder + "/ossl-modules");

  // Read, this file would make every algorithm ask for a FIPS provider that is not there.
  const std::string text =
      "openssl_conf = init\n[init]\nalg_section = algs\n[algs]\ndefault_properties = fips=yes\n";
  // The configured folder, and the folder the libraries were built in (where a build with the
  // default folders looks), on the build machine's drive and on the current drive.
  const std::string built = std::string(VEDAD_WIN_PREFIX) + "/ssl";
  Planted planted;
  for (const std::string& folder : {folderOf(OPENSSL_DIR), "Z:" + built, "C:" + built,
                                    fs::current_path().root_name().string() + built}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path file = fs::path(folder) / "openssl.cnf";
    if (fs::exists(file)) continue;  // not ours to replace or remove
    std::ofstream(file) << text;
    planted.Files.push_back(file);
  }
  ASSERT_GE(planted.Files.size(), 3u);

  auto client = newHttpsClient();
  test::TlsServer server(test::files({{"/latest.json", {.body = "{}"}}}));
  auto r = fetchUpdate(
      *client, server.origin() + "/latest.json", [](std::string_view) -> Status { return {}; },
      4096);
  EXPECT_TRUE(r) << r.error().text();
  EXPECT_EQ(EVP_default_properties_is_fips_enabled(nullptr), 0);
}

}  // namespace
}  // namespace vedad
#endif
