/*
 * Drives a real HttpServer over loopback sockets and checks what a client sees: the status answer,
 * the refusals, the choice of port, and when connections are closed. Simple exchanges go through
 * RoundTrip; tests about timing use RawConnection, which sends pieces when told and polls for the
 * server's close. Most tests start the server on port 0, so that the system picks a free port and
 * runs do not collide. Limits are shortened where a test has to wait for them.
 */
#include "server/http_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "server/status_endpoint.h"
#include "testing/tcp_peers.h"

namespace corvane::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

using testing::RoundTrip;

TEST(StatusEndpoint, TargetsAndBody) {
  // The path must be exactly /status, either alone or followed by a query; a longer path, a
  // trailing slash or another case does not count.
  struct Case {
    const char* target;
    bool status;
  } cases[] = {{"/status", true},   {"/status?x=1", true}, {"/status?", true}, {"/status/", false},
               {"/statusx", false}, {"/", false},          {"/Status", false}};
  for (const Case& c : cases) EXPECT_EQ(IsStatusTarget(c.target), c.status) << c.target;
  EXPECT_EQ(StatusBody(8765), "{\"name\":\"Corvane\",\"port\":8765,\"version\":\"2.0.0\"}\n");
}

TEST(HttpServer, ServesStatusOnTheBoundPort) {
  // The server keeps a reference to the logger, so the logger is declared first and destroyed
  // last.
  platform::Logger log;
  HttpServer server(log, nullptr);
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());
  EXPECT_GT(port.value(), 0);
  // A POST with a query is answered too: the session looks only at the target, not at the method.
  const std::string res =
      RoundTrip(port.value(), "POST /status?a=b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(res.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << res;
  EXPECT_NE(res.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos);
  EXPECT_NE(res.find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_NE(res.find("\r\n\r\n" + StatusBody(port.value())), std::string::npos);
}

TEST(HttpServer, OtherPathsWithoutHandshakeAreRefused) {
  platform::Logger log;
  HttpServer server(log, nullptr);
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());
  // No "Connection: close" is sent; the refusal turns keep-alive off itself, so the server still
  // ends the connection.
  const std::string res = RoundTrip(port.value(), "GET /statusx HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(res.rfind("HTTP/1.1 400", 0), 0u) << res;
}

TEST(HttpServer, TakenPortsAreSkippedAndAllTakenIsAnError) {
  platform::Logger log;
  HttpServer first(log, nullptr);
  Result<int> p1 = first.Start({0});
  ASSERT_TRUE(p1.ok());
  HttpServer second(log, nullptr);
  // The first server still listens on p1, so binding it fails and the list moves on to 0, any free
  // port.
  Result<int> p2 = second.Start({p1.value(), 0});
  ASSERT_TRUE(p2.ok());
  EXPECT_NE(p2.value(), p1.value());
  HttpServer third(log, nullptr);
  Result<int> none = third.Start({p1.value(), p2.value()});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "no hay puertos libres en [" + std::to_string(p1.value()) + " " +
                                      std::to_string(p2.value()) + "]");
  // The port is stored only once a bind succeeds, so after a failed Start it is still 0.
  EXPECT_EQ(third.port(), 0);
}

TEST(HttpServer, PortComesBackAfterARestartWithReuse) {
  platform::Logger log;
  int port = 0;
  {
    HttpServer first(log, nullptr);
    first.set_reuse_address(true);
    Result<int> p = first.Start({0});
    ASSERT_TRUE(p.ok());
    port = p.value();
    // The server closes this connection first, so its side lingers in TIME_WAIT.
    RoundTrip(port, "GET /status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }
  HttpServer second(log, nullptr);
  // Must come before Start, because the flag is read while the port is being bound.
  second.set_reuse_address(true);
  Result<int> again = second.Start({port});
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again.value(), port);
}

// A connection the test holds open: it sends what it is given and tells
// whether the server has closed its side.
class RawConnection {
 public:
  // s_ is built on ioc_, so ioc_ has to be declared before it. The connect blocks and throws if it
  // fails.
  explicit RawConnection(int port) : s_(ioc_) {
    s_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  }
  void Send(const std::string& bytes) {
    // The server may close while pieces are still being sent; the test learns that from
    // ClosedWithin, so a failed write is not an error here.
    boost::system::error_code ignored;
    asio::write(s_, asio::buffer(bytes), ignored);
  }
  // Reads until the server closes or limit passes; true when it closed.
  bool ClosedWithin(std::chrono::milliseconds limit) {
    // Without this, read_some would block on a silent server and the time limit would never be
    // looked at.
    s_.non_blocking(true);
    const auto end = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
      boost::system::error_code ec;
      const std::size_t n = s_.read_some(asio::buffer(buf), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      // Any other error counts as closed: a reset as well as an orderly end of stream.
      if (ec) return true;
      // Kept across calls, so answer() holds everything received since the connection was opened.
      answer_.append(buf, n);
    }
    return false;
  }
  const std::string& answer() const { return answer_; }

 private:
  asio::io_context ioc_;
  tcp::socket s_;
  std::string answer_;
};

TEST(HttpServer, ARequestMustArriveWithinItsDeadline) {
  platform::Logger log;
  HttpLimits limits;
  // Longer than the 100 ms between pieces and the 200 ms pause of the kept-alive part, but shorter
  // than either sequence taken as a whole.
  limits.request_deadline = std::chrono::milliseconds(300);
  HttpServer server(log, nullptr, nullptr, limits);
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent 100 ms apart
  } cases[] = {
      {"silent", {}},
      {"half a request line", {"GET /sta"}},
      {"headers never ended", {"GET /status HTTP/1.1\r\nHost: x\r\n"}},
      {"one byte at a time", {"G", "E", "T", " ", "/", "s", "t", "a", "t", "u", "s"}},
  };
  // The deadline is set once, when the wait for a request begins, and bytes do not extend it: the
  // eleven single bytes take 1100 ms, so the connection is closed at about 300 ms although it was
  // never idle for long. It is closed without any answer.
  for (const Case& c : cases) {
    RawConnection conn(port.value());
    for (const std::string& piece : c.pieces) {
      conn.Send(piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(conn.ClosedWithin(std::chrono::seconds(10))) << c.name;
    EXPECT_EQ(conn.answer(), "") << c.name;
  }
  // Each request of a kept-alive connection gets the whole deadline.
  RawConnection kept(port.value());
  // Three pauses of 200 ms add up to 600 ms, twice the deadline, so this passes only if the time
  // starts afresh after each answer. The wait for a fourth request is what finally closes the
  // connection.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kept.Send("GET /status HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  EXPECT_TRUE(kept.ClosedWithin(std::chrono::seconds(10)));
  std::size_t answers = 0;
  // Stepping at by one moves past the match just found, so that the next search does not return it
  // again.
  for (std::size_t at = 0; (at = kept.answer().find("HTTP/1.1 200 OK", at)) != std::string::npos; ++at)
    ++answers;
  EXPECT_EQ(answers, 3u);
}

// Connections that never speak cannot keep a page out: the oldest goes.
TEST(HttpServer, TheOldestSilentConnectionMakesRoomForANewOne) {
  platform::Logger log;
  HttpLimits limits;
  limits.max_pending = 3;
  limits.evict_after = std::chrono::milliseconds(50);
  HttpServer server(log, nullptr, nullptr, limits);
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<RawConnection>(port.value()));
  // Each is accepted before the next arrives.
  for (auto& c : silent) EXPECT_FALSE(c->ClosedWithin(std::chrono::milliseconds(100)));
  // Three pending connections are within the limit of 3, so this one is accepted at once. That
  // makes four, and before accepting again the server closes the oldest one silent for 50 ms:
  // silent[0], after about 300 ms of waiting.
  RawConnection page(port.value());
  EXPECT_TRUE(silent[0]->ClosedWithin(std::chrono::seconds(10)));
  page.Send("GET /status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(page.ClosedWithin(std::chrono::seconds(10)));
  EXPECT_EQ(page.answer().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.answer();
  // The others were not pushed out.
  silent[1]->Send("GET /status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(silent[1]->ClosedWithin(std::chrono::seconds(10)));
  EXPECT_EQ(silent[1]->answer().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST(HttpServer, AHandshakeWithoutRoomIsAnswered503) {
  platform::Logger log;
  // Declared before the server, whose destructor joins the I/O thread, so the handler can never
  // write to it after it is gone.
  bool upgraded = false;
  HttpServer server(
      log, [&](Socket, HttpRequest) { upgraded = true; },
      [](const HttpRequest& req) {
        // Refuses by origin, which shows that the admit handler is given the request's headers.
        return req[boost::beast::http::field::origin] != "https://full.example";
      });
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());
  // The Upgrade and Connection headers make this a handshake; without them the answer would be the
  // 400 of any other request, and admit would not be asked.
  const std::string res =
      RoundTrip(port.value(),
                "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                "Origin: https://full.example\r\n\r\n");
  EXPECT_EQ(res.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << res;
  EXPECT_NE(res.find("demasiadas conexiones abiertas"), std::string::npos) << res;
  // A refused handshake is answered over plain HTTP, and its socket is never handed to the upgrade
  // handler.
  EXPECT_FALSE(upgraded);
}

}  // namespace
}  // namespace corvane::server
