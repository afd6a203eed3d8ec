#include "platform/listener.hpp"

#include <winsock2.h>

namespace vedad::platform {

Result<boost::asio::ip::tcp::acceptor> listenLoopback(boost::asio::io_context& io, uint16_t port) {
  namespace ip = boost::asio::ip;
  // SO_REUSEADDR would let a second instance bind the same port here; exclusive use refuses it.
  using ExclusiveAddress =
      boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  ip::tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  ip::tcp::endpoint at(ip::make_address_v4("127.0.0.1"), port);
  acceptor.open(at.protocol(), ec);
  // Must come before bind: Windows applies the exclusive claim when the address is bound.
  if (!ec) acceptor.set_option(ExclusiveAddress(true), ec);
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
  // On this return the acceptor's destructor closes whatever was opened.
  if (ec) return fail("listen 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  return acceptor;
}

// The phone remote's listener on one LAN address, with the same exclusive use.
Result<boost::asio::ip::tcp::acceptor> listenAt(boost::asio::io_context& io,
                                                const boost::asio::ip::address& address,
                                                uint16_t port) {
  namespace ip = boost::asio::ip;
  using ExclusiveAddress =
      boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  ip::tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  ip::tcp::endpoint at(address, port);
  // The protocol follows the address, so an IPv6 address opens an IPv6 socket.
  acceptor.open(at.protocol(), ec);
  if (!ec) acceptor.set_option(ExclusiveAddress(true), ec);
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return fail("listen " + address.to_string() + ":" + std::to_string(port) + ": " + ec.message());
  }
  return acceptor;
}

}  // namespace vedad::platform
