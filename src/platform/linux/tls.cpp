/*
 * Here prepareTls does nothing, so OpenSSL keeps its default configuration loading.
 */
#include "platform/tls.hpp"

namespace vedad::platform {

const bool kSystemTrustStore = false;

void prepareTls() {}

}  // namespace vedad::platform
