#include "platform/tls.hpp"

#include <openssl/crypto.h>

namespace vedad::platform {

const bool kSystemTrustStore = true;

// Marks OpenSSL's configuration as loaded, so its later requests to load one do nothing.
void prepareTls() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

}  // namespace vedad::platform
