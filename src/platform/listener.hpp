#pragma once
// The loopback listener that makes this process the one running instance.
#include <cstdint>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/error.hpp"

namespace vedad::platform {

Result<boost::asio::ip::tcp::acceptor> listenLoopback(boost::asio::io_context& io, uint16_t port);

}  // namespace vedad::platform
