#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <string>

#include "platform/native_env.h"
#include "testing/wait_until.h"

namespace corvane::platform {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Bytes stay counted while the peer's full receive buffer holds them back,
// and stop counting once it has read them, the end of stream with them.
TEST(UnacknowledgedBytes, CountsWhatThePeerHasNotAcknowledged) {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  acceptor.open(loopback.protocol());
  acceptor.set_option(asio::socket_base::receive_buffer_size(1));  // rounded up
  acceptor.bind(loopback);
  acceptor.listen();
  tcp::socket sender(io);
  sender.connect(acceptor.local_endpoint());
  tcp::socket peer = acceptor.accept();
  const auto count = [&] { return NativeEnv().UnacknowledgedBytes(sender.native_handle()); };
  ASSERT_EQ(count(), 0u);

  const std::string data(64 << 10, 'x');
  asio::write(sender, asio::buffer(data));
  const std::optional<std::size_t> held = count();
  ASSERT_TRUE(held.has_value());
  EXPECT_GT(*held, 0u);
  EXPECT_LE(*held, data.size());

  sender.shutdown(tcp::socket::shutdown_send);
  std::string got(data.size(), '\0');
  asio::read(peer, asio::buffer(got));
  EXPECT_EQ(got, data);
  EXPECT_TRUE(testing::WaitUntil([&] { return count() == 0u; }));
}

}  // namespace
}  // namespace corvane::platform
