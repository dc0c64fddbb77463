/*
 * Implements loopback peers and small socket probes for tests. Both printers bind port 0, so the
 * system picks a free one, and queue their accept before starting the thread that runs io_. From
 * then on only handlers on that thread touch the sockets, and the destructors post their closing
 * work there and join. FullListener needs no thread, since the kernel alone keeps its connection
 * waiting.
 */
#include "testing/tcp_peers.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "testing/system_env.h"

namespace corvane::testing {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

// The write's error is overwritten by the first read, so an answer sent before the whole request
// was taken is still collected. A failed connect throws.
std::string RoundTrip(int port, const std::string& request) {
  asio::io_context ioc;
  tcp::socket s(ioc);
  s.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
  error_code ec;
  asio::write(s, asio::buffer(request), ec);
  std::string out;
  char buf[4096];
  for (;;) {
    const std::size_t n = s.read_some(asio::buffer(buf), ec);
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

int FreeLoopbackPort() {
  asio::io_context io(1);
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

bool SystemCountsUnacknowledgedBytes() {
  asio::io_context io(1);
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  // Completes without an accept call, because the kernel finishes the handshake for a listening
  // socket.
  client.connect(acceptor.local_endpoint());
  return SystemEnv().UnacknowledgedBytes(client.native_handle()).has_value();
}

FullListener::FullListener() {
  const tcp::endpoint any(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(any.protocol());
  acceptor_.bind(any);
  acceptor_.listen(0);  // room for one connection, taken below
  port_ = acceptor_.local_endpoint().port();
  boost::system::error_code ignored;
  filler_.connect(tcp::endpoint(any.address(), static_cast<unsigned short>(port_)), ignored);
}

OneConnectionPrinter::OneConnectionPrinter(AtEnd at_end, std::size_t read_limit)
    : at_end_(at_end), read_limit_(read_limit) {
  const tcp::endpoint any(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(any.protocol());
  acceptor_.bind(any);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  acceptor_.async_accept(socket_, [this](const error_code& ec) {
    if (!ec) Read();
  });
  // With no accept pending, run() would return at once and end the thread.
  thread_ = std::thread([this] { io_.run(); });
}

OneConnectionPrinter::~OneConnectionPrinter() {
  asio::post(io_, [this] { Stop(); });
  thread_.join();
}

void OneConnectionPrinter::Read() {
  std::size_t held = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    held = received_.size();
  }
  if (held == read_limit_) {
    // Waits for readability without consuming, so the extra byte is still unread when Close runs.
    socket_.async_wait(tcp::socket::wait_read, [this](const error_code&) { Close(); });
    return;
  }
  // With a read_limit of 10000 and full reads the sizes are 4096, 4096 and 1808, so held meets the
  // limit exactly.
  const std::size_t want = std::min(buf_.size(), read_limit_ - held);
  socket_.async_read_some(asio::buffer(buf_.data(), want), [this](const error_code& ec, std::size_t n) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      received_.append(buf_.data(), n);
    }
    // With kKeepOpen the end of stream queues nothing more: run() returns, while socket_ stays
    // open until destruction.
    if (!ec) {
      Read();
    } else if (at_end_ == AtEnd::kClose) {
      Close();
    }
  });
}

void OneConnectionPrinter::Close() {
  error_code ignored;
  socket_.close(ignored);
}

void OneConnectionPrinter::Stop() {
  error_code ignored;
  acceptor_.close(ignored);
  socket_.close(ignored);
  io_.stop();
}

std::string OneConnectionPrinter::Received() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

HalfClosingPrinter::HalfClosingPrinter() {
  const tcp::endpoint any(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(any.protocol());
  // Accepted connections take it from the listener; the system rounds it up.
  acceptor_.set_option(asio::socket_base::receive_buffer_size(1));
  acceptor_.bind(any);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  acceptor_.async_accept(socket_, [this](const error_code& ec) {
    error_code ignored;
    if (!ec) socket_.shutdown(tcp::socket::shutdown_send, ignored);
  });
  thread_ = std::thread([this] { io_.run(); });
}

HalfClosingPrinter::~HalfClosingPrinter() {
  asio::post(io_, [this] {
    error_code ignored;
    // Aborts an accept still pending, so run() has no work left and the thread ends.
    acceptor_.close(ignored);
  });
  thread_.join();
}

}  // namespace corvane::testing
