#include "printer/tcp_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "printer-emulator/printer_emulator.h"
#include "testing/system_env.h"
#include "testing/tcp_peers.h"
#include "testing/wait_until.h"

namespace corvane::printer {
namespace {

using namespace std::chrono_literals;

const std::string kCut = "la impresora cortó la conexión sin recibir todo el trabajo";

TEST(EndOfStreamStatus, TakenOnlyWhenNothingSaysOtherwise) {
  constexpr int kReset = 104;  // any error the socket holds
  struct Case {
    int pending_error;
    std::optional<std::size_t> unacknowledged;
    std::string want_error;  // empty: every byte taken
  } cases[] = {
      {0, 0, ""},   {0, 1, ""},  // our FIN alone: it crossed the printer's
      {0, 2, kCut}, {0, 4097, kCut}, {0, std::nullopt, ""}, {kReset, 0, kCut}, {kReset, std::nullopt, kCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pending_error << " " << c.unacknowledged.value_or(9999));
    const Status s = EndOfStreamStatus(c.pending_error, c.unacknowledged);
    EXPECT_EQ(s.ok(), c.want_error.empty());
    EXPECT_EQ(s.message(), c.want_error);
  }
}

// A peer that is gone shows before anything is written, and one that is
// there does not look gone.
TEST(TcpLink, PeerHasLeft) {
  using emulator::EmulatorOptions;
  using AtEnd = testing::OneConnectionPrinter::AtEnd;
  struct Case {
    const char* what;
    std::function<std::shared_ptr<void>(int& port)> start;
    bool left;
  } cases[] = {
      {"keeps its side open",
       [](int& port) {
         auto p = std::make_shared<testing::OneConnectionPrinter>(AtEnd::kKeepOpen);
         port = p->port();
         return p;
       },
       false},
      {"closes as it accepts",
       [](int& port) {
         EmulatorOptions o;
         o.mode = EmulatorOptions::Mode::kRefuse;
         auto p = std::make_shared<emulator::PrinterEmulator>(o);
         port = p->Start().value();
         return p;
       },
       true},
      {"ends its sending side as it accepts",
       [](int& port) {
         auto p = std::make_shared<testing::HalfClosingPrinter>();
         port = p->port();
         return p;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int port = 0;
    const std::shared_ptr<void> peer = c.start(port);
    TcpLink link(testing::SystemEnv());
    ASSERT_TRUE(link.Connect("127.0.0.1", port, 4s).ok());
    if (c.left) {
      EXPECT_TRUE(testing::WaitUntil([&] { return link.PeerHasLeft(); }));
    } else {
      EXPECT_FALSE(link.PeerHasLeft());
    }
  }
}

// A printer that ended its side and then let our bytes sit unread, never
// acknowledged: the job did not get through, though no reset comes.
TEST(TcpLink, EndOfStreamWithBytesUnacknowledgedFails) {
  if (!testing::SystemCountsUnacknowledgedBytes())
    GTEST_SKIP() << "this system does not count unacknowledged bytes";
  testing::HalfClosingPrinter printer;
  TcpLink link(testing::SystemEnv());
  ASSERT_TRUE(link.Connect("127.0.0.1", printer.port(), 4s).ok());
  ASSERT_TRUE(testing::WaitUntil([&] { return link.PeerHasLeft(); }));
  // Far more than its receive buffer, far less than ours.
  ASSERT_TRUE(link.Write(std::string(64 << 10, 'x'), TcpLink::Clock::now() + 10s).ok());
  EXPECT_EQ(link.EndSending(100ms, 1s).message(), kCut);
}

}  // namespace
}  // namespace corvane::printer
