#pragma once
// What the system decides about TLS: where the trusted authorities are kept, and whether OpenSSL
// may read a configuration file.

namespace vedad::platform {

// True when the trusted authorities are in the system's certificate store, which libcurl reads
// only when asked (Windows); false when they are in the files libcurl and OpenSSL find by
// themselves (Linux).
extern const bool kSystemTrustStore;

// Call before anything else uses OpenSSL. On Windows it then never reads a configuration file:
// the folders it would look in are not ones only an administrator can write, and such a file
// can load a DLL into the program. On Linux it reads the system's, as every program there does.
void prepareTls();

}  // namespace vedad::platform
