// Windows keeps the authorities a PC trusts in its certificate store, and a PC has no
// SSL_CERT_FILE: the update check must trust the store's root authorities.
//
// Wine 8 builds the root store in each process from the host's CA bundle
// (/etc/ssl/certs/ca-certificates.crt); it keeps no root certificates in the registry
// (HKLM\Software\Microsoft\SystemCertificates\Root stays empty) and drops what
// CertAddEncodedCertificateToStore adds to "ROOT". So CTest runs this test through
// scripts/windows/system-roots, which puts an empty file over that bundle in a private mount
// namespace and names it in VEDAD_TEST_SYSTEM_ROOTS (a Windows path); the test writes its
// authority there before its first TLS connection, which is when Wine reads the bundle.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "tls_server.hpp"
#include "update/fetch.hpp"

namespace vedad {
namespace {

TEST(SystemRoots, TheUpdateCheckTrustsTheSystemStoreWithoutSslCertFile) {
  const char* named = getenv("VEDAD_TEST_SYSTEM_ROOTS");
  if (named == nullptr || *named == '\0') GTEST_SKIP() << "not run through system-roots";
  const std::string roots = named;  // unsetenv below invalidates what getenv returned
  test::TlsServer server(test::files({{"/latest.json", {.body = "{}"}}}));
  std::ofstream(roots) << test::authorityPem();
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  auto client = newHttpsClient();
  std::string body;
  auto r = fetchUpdate(
      *client, server.origin() + "/latest.json",
      [&](std::string_view piece) -> Status {
        body.append(piece);
        return {};
      },
      4096);
  EXPECT_TRUE(r) << r.error().text();
  EXPECT_EQ(body, "{}");
}

}  // namespace
}  // namespace vedad
#endif
