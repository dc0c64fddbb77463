// Loopback TCP peers that misbehave in the ways network printers do.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace corvane::testing {

// A loopback port where nothing listens (bound once, then let go).
int FreeLoopbackPort();

// A loopback listener that never accepts and whose queue is already full, so
// a new connection hangs in its handshake (on Linux; Windows refuses it).
class FullListener {
 public:
  FullListener();
  int port() const { return port_; }

 private:
  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  boost::asio::ip::tcp::socket filler_{io_};
  int port_ = 0;
};

}  // namespace corvane::testing
