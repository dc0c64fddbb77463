/*
 * Tests the peer filter through an HttpServer on a loopback port and through the log it leaves in
 * a file. A scripted Env answers each ownership lookup with whatever the test last told it and
 * counts the lookups, so a connection that was asked about can be told from one let in unasked.
 * The last test uses the system's own lookup instead.
 */
#include "server/peer_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fake_platform.h"
#include "testing/system_env.h"
#include "testing/tcp_peers.h"

namespace corvane::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The system's Env, but for whose connections are: what the test says.
class OwnersEnv final : public platform::EnvWrapper {
 public:
  OwnersEnv() : EnvWrapper(testing::SystemEnv()) {}
  // The server may ask from a thread of its own while the test calls Say or asked, hence the lock.
  platform::Peer PeerOf(platform::NativeSocket) override {
    std::lock_guard<std::mutex> lock(mu_);
    ++asked_;
    return peer_;
  }
  void Say(platform::Peer peer) {
    std::lock_guard<std::mutex> lock(mu_);
    peer_ = peer;
  }
  int asked() {
    std::lock_guard<std::mutex> lock(mu_);
    return asked_;
  }

 private:
  std::mutex mu_;
  platform::Peer peer_{platform::PeerOwner::kSameUser, 1000};
  int asked_ = 0;
};

using testing::RoundTrip;

// The log, written to a file, as its texts without their time.
struct Log {
  Log() { EXPECT_TRUE(logger.OpenFile(testing::SystemEnv(), dir.path() + "/agent.log")); }
  // Each line is cut after its second space, so "day time text" gives "text". A line with fewer
  // than two spaces is kept whole, since npos + 1 wraps round to 0.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    std::istringstream in(dir.Read("agent.log"));
    std::string line;
    while (std::getline(in, line)) out.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    return out;
  }
  // Declared before logger and so destroyed after it: the directory outlives the logger that
  // writes into it.
  testing::TempDir dir;
  platform::Logger logger;
};

constexpr char kStatus[] = "GET /status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
constexpr char kHandshake[] =
    "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

TEST(PeerCheckTest, AnotherUsersConnectionGets403OnStatusAndNothingElse) {
  OwnersEnv env;
  Log log;
  PeerCheck check(env, log.logger);
  // OwnersEnv starts out answering kSameUser, so the self-check passes and the filter stays on.
  ASSERT_TRUE(check.SelfCheck());
  int upgrades = 0;
  HttpServer server(log.logger, [&upgrades](Socket, HttpRequest) { ++upgrades; });
  server.set_peer_filter(check.Filter());
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());

  // A match at position 0 means the reply begins with this status line, not merely contains it.
  EXPECT_EQ(RoundTrip(port.value(), kStatus).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  const struct {
    platform::Peer peer;
    const char* log_line;
  } foreign[] = {
      {{platform::PeerOwner::kOtherUser, 1001}, "conexión de otro usuario rechazada (1001)"},
      {{platform::PeerOwner::kUnknown, std::nullopt}, "conexión rechazada: no se sabe de qué usuario es"},
  };
  for (const auto& f : foreign) {
    env.Say(f.peer);
    const std::string status = RoundTrip(port.value(), kStatus);
    EXPECT_EQ(status.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << status;
    EXPECT_NE(status.find("\r\n\r\nForbidden\nel agente de este puerto es de otro usuario\n"),
              std::string::npos);
    EXPECT_EQ(status.find("Corvane"), std::string::npos) << "nothing of the agent's own";
    EXPECT_NE(status.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos) << "a page may read it";
    EXPECT_EQ(RoundTrip(port.value(), kHandshake), "");  // closed unanswered
    EXPECT_EQ(RoundTrip(port.value(), "GET /other HTTP/1.1\r\nHost: x\r\n\r\n"), "");
    // Logged once for each owner, however often it comes.
    const std::vector<std::string> lines = log.Texts();
    // The three requests of this round all come from the same owner, yet they leave a single line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), f.log_line), 1) << f.log_line;
  }
  // Both handshakes were turned away before the upgrade handler could see them.
  EXPECT_EQ(upgrades, 0);
  // One self-check, one served status request and three requests for each of two foreign owners: 1
  // + 1 + 2 * 3 = 8.
  EXPECT_EQ(env.asked(), 8);  // the self-check, then once per connection
}

TEST(PeerCheckTest, WhereTheSystemCannotTellEveryConnectionIsServed) {
  OwnersEnv env;
  env.Say({platform::PeerOwner::kUnknown, std::nullopt});  // as under wine: every owner pid 0
  Log log;
  PeerCheck check(env, log.logger);
  EXPECT_FALSE(check.SelfCheck());
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{"este sistema no dice de qué usuario es cada conexión local: "
                                     "se atienden todas, de cualquier usuario"});
  HttpServer server(log.logger, nullptr);
  server.set_peer_filter(check.Filter());
  Result<int> port = server.Start({0});
  ASSERT_TRUE(port.ok());
  EXPECT_EQ(RoundTrip(port.value(), kStatus).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  // The request just served added no lookup, because Admit returns before asking when the
  // self-check has failed.
  EXPECT_EQ(env.asked(), 1);  // the self-check only
}

TEST(PeerCheckTest, TheSystemsOwnLookupFindsThisProcess) {
  Log log;
  PeerCheck check(testing::SystemEnv(), log.logger);
  // Linux always tells; wine gives no owners, and says so.
  const bool tells = check.SelfCheck();
  // SelfCheck writes its line exactly when it returns false, so an empty log and a true result
  // must go together.
  EXPECT_EQ(tells, log.Texts().empty());
#ifndef _WIN32
  EXPECT_TRUE(tells);
#endif
}

}  // namespace
}  // namespace corvane::server
