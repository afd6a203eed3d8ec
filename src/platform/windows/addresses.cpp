/*
 * Asks Windows for its IPv4 adapters, retrying while the buffer is too small, then walks the
 * linked list and keeps each usable unicast address. A failed query gives an empty list, so
 * callers cannot tell it from having no address.
 */
#include "platform/listener.hpp"

// The adapter list needs the socket headers first.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <vector>

namespace vedad::platform {

std::vector<boost::asio::ip::address_v4> interfaceAddresses() {
  std::vector<boost::asio::ip::address_v4> out;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG r = ERROR_BUFFER_OVERFLOW;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // Starting r at the overflow code lets the first pass run. Each overflow stores the needed size
  // in size, and the list may grow between calls, hence three tries.
  for (int tries = 0; tries < 3 && r == ERROR_BUFFER_OVERFLOW; ++tries) {
    buffer.resize(size);
    r = GetAdaptersAddresses(AF_INET, flags, nullptr,
                             reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (r != NO_ERROR) return out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
       a = a->Next) {
    if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
      // The socket address is in network byte order, while address_v4 takes a host-order integer.
      boost::asio::ip::address_v4 v4(ntohl(in->sin_addr.s_addr));
      if (!v4.is_loopback()) out.push_back(v4);
    }
  }
  return out;
}

}  // namespace vedad::platform
