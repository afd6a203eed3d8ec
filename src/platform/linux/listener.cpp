/*
 * Opens listening TCP sockets and collects the IPv4 addresses of the network interfaces that are
 * up, loopback left out. A failed listen comes back as an error text with address and port, while
 * a failed interface query gives an empty list.
 */
#include "platform/listener.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vedad::platform {

namespace ip = boost::asio::ip;

Result<ip::tcp::acceptor> listenAt(boost::asio::io_context& io, const ip::address& address,
                                   uint16_t port) {
  ip::tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  ip::tcp::endpoint at(address, port);
  acceptor.open(at.protocol(), ec);
  // Must precede bind to have effect; it lets a restarted program take the port while old
  // connections linger in TIME_WAIT. Each step runs only if the earlier ones succeeded, so ec
  // keeps the first failure.
  if (!ec) acceptor.set_option(ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec)
    return fail("listen " + address.to_string() + ":" + std::to_string(port) + ": " + ec.message());
  return acceptor;
}

Result<ip::tcp::acceptor> listenLoopback(boost::asio::io_context& io, uint16_t port) {
  return listenAt(io, ip::make_address_v4("127.0.0.1"), port);
}

std::vector<ip::address_v4> interfaceAddresses() {
  std::vector<ip::address_v4> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    // sin_addr is in network byte order, address_v4 takes host order.
    ip::address_v4 a(ntohl(in->sin_addr.s_addr));
    if (!a.is_loopback()) out.push_back(a);
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace vedad::platform
