/*
 * Runs real servers on loopback ports and talks to them with raw HTTP text over a blocking client
 * socket. Most servers start on port 0, so the tests need no fixed free port. Together they check
 * the status reply, the refusal of other requests, the search through the port list and taking a
 * port again after a restart.
 */
#include "server/http_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "server/status_endpoint.h"

namespace corvane::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Sends one raw HTTP request and returns everything the server answers until it closes.
std::string RoundTrip(int port, const std::string& request) {
  asio::io_context ioc;
  tcp::socket s(ioc);
  s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  asio::write(s, asio::buffer(request));
  std::string out;
  boost::system::error_code ec;
  char buf[4096];
  // Reads until the server closes, which arrives as an error code. The request therefore has to
  // ask for "Connection: close" or be one the server refuses; on a kept-alive connection this loop
  // would wait forever.
  while (true) {
    std::size_t n = s.read_some(asio::buffer(buf), ec);
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

TEST(StatusEndpoint, TargetsAndBody) {
  struct Case {
    const char* target;
    bool status;
  } cases[] = {{"/status", true},   {"/status?x=1", true}, {"/status?", true}, {"/status/", false},
               {"/statusx", false}, {"/", false},          {"/Status", false}};
  for (const Case& c : cases) EXPECT_EQ(IsStatusTarget(c.target), c.status) << c.target;
  EXPECT_EQ(StatusBody(8765), "{\"name\":\"Corvane\",\"port\":8765,\"version\":\"2.0.0\"}\n");
}

TEST(HttpServer, ServesStatusOnTheBoundPort) {
  platform::Logger log;
  HttpServer server(log, nullptr);
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());
  EXPECT_GT(port.value(), 0);
  // The server looks at the target and not at the verb, so a POST with a query gets the same reply
  // as a plain GET.
  const std::string res =
      RoundTrip(port.value(), "POST /status?a=b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(res.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << res;
  EXPECT_NE(res.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos);
  EXPECT_NE(res.find("Content-Type: application/json\r\n"), std::string::npos);
  // The blank line directly before the body shows that it is sent whole, with nothing ahead of it.
  EXPECT_NE(res.find("\r\n\r\n" + StatusBody(port.value())), std::string::npos);
}

TEST(HttpServer, OtherPathsWithoutHandshakeAreRefused) {
  platform::Logger log;
  HttpServer server(log, nullptr);
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());
  // Does not ask for the connection to be closed: RoundTrip returns only because the refusal
  // closes it.
  const std::string res = RoundTrip(port.value(), "GET /statusx HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(res.rfind("HTTP/1.1 400", 0), 0u) << res;
}

TEST(HttpServer, TakenPortsAreSkippedAndAllTakenIsAnError) {
  platform::Logger log;
  HttpServer first(log, nullptr);
  Result<int> p1 = first.Start({0});
  ASSERT_TRUE(p1.ok());
  HttpServer second(log, nullptr);
  // The first entry is held by first, which lives to the end of the test, so the search moves on
  // to 0 and gets another port.
  Result<int> p2 = second.Start({p1.value(), 0});
  ASSERT_TRUE(p2.ok());
  EXPECT_NE(p2.value(), p1.value());
  HttpServer third(log, nullptr);
  Result<int> none = third.Start({p1.value(), p2.value()});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "no hay puertos libres en [" + std::to_string(p1.value()) + " " +
                                      std::to_string(p2.value()) + "]");
  // A failed search leaves the port at its initial 0.
  EXPECT_EQ(third.port(), 0);
}

TEST(HttpServer, PortComesBackAfterARestartWithReuse) {
  platform::Logger log;
  int port = 0;
  {
    HttpServer first(log, nullptr);
    // Has to come before Start, since the flag is read while binding.
    first.set_reuse_address(true);
    Result<int> p = first.Start({0});
    ASSERT_TRUE(p.ok());
    port = p.value();
    // The server closes this connection first, so its side lingers in TIME_WAIT.
    RoundTrip(port, "GET /status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }
  // first was destroyed at the end of the block, so its listener is gone and only the lingering
  // connection could keep the port busy.
  HttpServer second(log, nullptr);
  second.set_reuse_address(true);
  Result<int> again = second.Start({port});
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again.value(), port);
}

}  // namespace
}  // namespace corvane::server
