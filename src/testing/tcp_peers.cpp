/*
 * Gives tests loopback ports chosen by the system: one released again at once, and one whose
 * accept queue is taken up by a client socket of the same object.
 */
#include "testing/tcp_peers.h"

namespace corvane::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

int FreeLoopbackPort() {
  asio::io_context io(1);
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

FullListener::FullListener() {
  const tcp::endpoint any(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(any.protocol());
  acceptor_.bind(any);
  acceptor_.listen(0);  // room for one connection, taken below
  // Port 0 was asked for, so the real number exists only after the bind.
  port_ = acceptor_.local_endpoint().port();
  boost::system::error_code ignored;
  filler_.connect(tcp::endpoint(any.address(), static_cast<unsigned short>(port_)), ignored);
}

}  // namespace corvane::testing
