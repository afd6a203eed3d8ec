#pragma once
// The real handler over an in-process application record, served on an ephemeral port; and a
// bare server with any handler.
#include <memory>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include "app/app.hpp"
#include "http/handler.hpp"
#include "http/http_server.hpp"
#include "platform/listener.hpp"
#include "support.hpp"

namespace vedad::test {

class Served : public ::testing::Test {
 protected:
  // An empty path: nothing is ever written to disk.
  explicit Served(Ports ports = {}) : app_(newApp("", std::move(ports))) {
    auto listener = platform::listenLoopback(io_, 0);
    EXPECT_TRUE(listener.has_value());
    port_ = listener->local_endpoint().port();
    server_ = HttpServer::start(*listener, handler(*app_), HttpLimits{}, screen(*app_), roles());
  }
  ~Served() override { server_->close(); }

  Reply get(const std::string& target, const Headers& headers = pageHeaders()) {
    return call(port_, "GET", target, headers);
  }
  Reply postAPI(const std::string& body) { return post(port_, body); }

  // The record between requests, locked while the returned lock lives (so never across a
  // request); no other task runs in these tests.
  App::Lock peek() { return app_->lock(); }

  boost::asio::io_context io_;
  std::unique_ptr<App> app_;
  uint16_t port_ = 0;
  std::shared_ptr<HttpServer> server_;
};

// A server with the given handler and limits on an ephemeral port.
struct Running {
  Running(HttpHandler h, HttpLimits limits, HttpRoles roles = {}) {
    auto listener = platform::listenLoopback(io, 0);
    port = listener->local_endpoint().port();
    server = HttpServer::start(*listener, std::move(h), limits, {}, std::move(roles));
  }
  ~Running() { server->close(); }
  boost::asio::io_context io;
  uint16_t port = 0;
  std::shared_ptr<HttpServer> server;
};

}  // namespace vedad::test
