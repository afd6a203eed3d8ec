#pragma once
// The loopback listener that makes this process the one running instance, and the listeners of
// the phone remote on the PC's local network addresses.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/error.hpp"

namespace vedad::platform {

Result<boost::asio::ip::tcp::acceptor> listenLoopback(boost::asio::io_context& io, uint16_t port);

// A listener on one address of this PC (exclusive use of the port where the system knows it).
Result<boost::asio::ip::tcp::acceptor> listenAt(boost::asio::io_context& io,
                                                const boost::asio::ip::address& address,
                                                uint16_t port);

// The IPv4 addresses of this PC's network interfaces that are up, loopback left out, in the
// system's order.
std::vector<boost::asio::ip::address_v4> interfaceAddresses();

}  // namespace vedad::platform
