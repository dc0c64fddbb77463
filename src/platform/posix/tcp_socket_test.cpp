#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <string>

#include "platform/native_env.h"
#include "platform/posix/proc_net_tcp.h"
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

// A listener on 127.0.0.1 and an accepted connection from a peer socket,
// made by connect (in this process, or in a child under another user id).
struct Loopback {
  Loopback() {
    acceptor.open(tcp::v4());
    acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    acceptor.listen();
  }
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

TEST(PeerOf, APeerOfThisUserIsTold) {
  Loopback l;
  for (const bool v6 : {false, true}) {
    // A dual-stack socket reaches 127.0.0.1 from ::ffff:127.0.0.1.
    tcp::socket peer(l.io);
    if (v6) {
      peer.open(tcp::v6());
      peer.set_option(asio::ip::v6_only(false));
      peer.connect(
          tcp::endpoint(asio::ip::make_address("::ffff:127.0.0.1"), l.acceptor.local_endpoint().port()));
    } else {
      peer.connect(l.acceptor.local_endpoint());
    }
    tcp::socket ours = l.acceptor.accept();
    EXPECT_EQ(NativeEnv().PeerOf(ours.native_handle()).owner, PeerOwner::kSameUser) << "v6 " << v6;
    // The kernel's text tables say the same where netlink is not to be had.
    const TcpEnd our_end{0x7F000001, ours.local_endpoint().port()};
    const TcpEnd peer_end{0x7F000001, ours.remote_endpoint().port()};
    EXPECT_EQ(FindPeerOwner(ProcNetTcpRows(), our_end, peer_end, ::geteuid()).owner, PeerOwner::kSameUser);
  }
}

TEST(PeerOf, APeerOfAnotherUserIsTold) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Loopback l;
  const unsigned short port = l.acceptor.local_endpoint().port();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // nobody's connection, held until the parent has looked.
    ::close(ready[1]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) ::_exit(3);
    char c;
    (void)!::read(ready[0], &c, 1);
    ::_exit(0);
  }
  ::close(ready[0]);
  tcp::socket ours = l.acceptor.accept();
  EXPECT_EQ(NativeEnv().PeerOf(ours.native_handle()).owner, PeerOwner::kOtherUser);
  const TcpEnd our_end{0x7F000001, ours.local_endpoint().port()};
  const TcpEnd peer_end{0x7F000001, ours.remote_endpoint().port()};
  EXPECT_EQ(FindPeerOwner(ProcNetTcpRows(), our_end, peer_end, ::geteuid()).owner, PeerOwner::kOtherUser);
  ::close(ready[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PeerOf, ASocketWithoutAPeerIsNotKnown) {
  asio::io_context io;
  tcp::socket lone(io);
  lone.open(tcp::v4());
  EXPECT_EQ(NativeEnv().PeerOf(lone.native_handle()).owner, PeerOwner::kUnknown);
}

}  // namespace
}  // namespace corvane::platform
