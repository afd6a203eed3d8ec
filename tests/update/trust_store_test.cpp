// Windows keeps the authorities a PC trusts in its certificate store, and a PC has no
// SSL_CERT_FILE: the update check must trust the store's root authorities, and only those.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "tls_server.hpp"
#include "update/fetch.hpp"

namespace vedad {
namespace {

// The certificate in the machine's root store for as long as this lives. Wine, as Windows,
// keeps that store in the registry (HKLM\Software\Microsoft\SystemCertificates\Root).
class RootCertificate {
 public:
  explicit RootCertificate(const std::string& pem) {
    DWORD size = 0;
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                         nullptr);
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                         nullptr);
    store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (store_ != nullptr) {
      CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), size,
                                       CERT_STORE_ADD_REPLACE_EXISTING, &added_);
    }
  }
  ~RootCertificate() {
    if (added_ != nullptr) CertDeleteCertificateFromStore(added_);  // frees it too
    if (store_ != nullptr) CertCloseStore(store_, 0);
  }
  bool added() const { return added_ != nullptr; }

 private:
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
};

TEST(HttpsClient, TrustsTheRootAuthoritiesOfTheSystemStore) {
  test::TlsServer server(test::files({{"/latest.json", {.body = "{}"}}}));
  const std::string file = getenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_FILE");
  auto fetched = [&] {
    auto client = newHttpsClient();
    return fetchUpdate(
        *client, server.origin() + "/latest.json", [](std::string_view) -> Status { return {}; },
        4096);
  };
  EXPECT_FALSE(fetched()) << "the store does not know the test authority";
  {
    RootCertificate root(test::authorityPem());
    ASSERT_TRUE(root.added());
    auto r = fetched();
    EXPECT_TRUE(r) << r.error().text();
  }
  EXPECT_FALSE(fetched()) << "taken out of the store, it is refused again";
  setenv("SSL_CERT_FILE", file.c_str(), 1);
}

}  // namespace
}  // namespace vedad
#endif
