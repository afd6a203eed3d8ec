#pragma once
// Where the authorities that HTTPS servers are checked against are kept.

namespace vedad::platform {

// True when they are in the system's certificate store, which libcurl reads only when asked
// (Windows); false when they are in the files libcurl and OpenSSL find by themselves (Linux).
extern const bool kSystemTrustStore;

}  // namespace vedad::platform
