#include "printer/transports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "printer-emulator/printer_emulator.h"
#include "printer/socket_drainer.h"
#include "testing/fake_spooler.h"
#include "testing/system_env.h"
#include "testing/tcp_peers.h"
#include "testing/wait_until.h"

namespace corvane::printer {
namespace {

using emulator::EmulatorOptions;
using emulator::PrinterEmulator;

std::string AllBytes() {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  return data;
}

// Waits until the emulator has seen want bytes or a second has passed.
std::string ReceivedWhenComplete(const PrinterEmulator& printer, std::size_t want) {
  for (int i = 0; i < 100 && printer.Received().size() < want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return printer.Received();
}

TEST(SpoolerRawPrint, ChecksInOrder) {
  struct Case {
    const char* what;
    std::string name;
    Result<std::string> default_printer;
    Status print_status;
    std::string want_error;    // empty: success
    std::string want_printer;  // where the document went; empty: nowhere
  } cases[] = {
      {"named", "Caja", MakeError("no hay impresora predeterminada"), Status::Ok(), "", "Caja"},
      {"default", "", std::string("Cocina"), Status::Ok(), "", "Cocina"},
      {"no default", "", MakeError("no hay impresora predeterminada"), Status::Ok(),
       "no hay impresora predeterminada", ""},
      {"default unreadable", "", MakeError("GetDefaultPrinter: acceso denegado"), Status::Ok(),
       "GetDefaultPrinter: acceso denegado", ""},
      {"NUL in name", std::string("Ca\0ja", 5), std::string("Cocina"), Status::Ok(),
       "nombre de impresora no válido: contiene un carácter NUL", ""},
      {"NUL in default", "", std::string("Co\0cina", 7), Status::Ok(),
       "nombre de impresora no válido: contiene un carácter NUL", ""},
      {"spooler refuses", "Caja", std::string("Cocina"), MakeError("StartDocPrinter: acceso denegado"),
       "StartDocPrinter: acceso denegado", "Caja"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeSpooler spooler;
    spooler.default_printer = c.default_printer;
    spooler.print_status = c.print_status;
    Status s = SpoolerRawPrint(spooler, c.name, "Ticket 1", "abc");
    EXPECT_EQ(s.message(), c.want_error);
    EXPECT_EQ(s.ok(), c.want_error.empty());
    const auto docs = spooler.documents();
    if (c.want_printer.empty()) {
      EXPECT_TRUE(docs.empty());
    } else {
      ASSERT_EQ(docs.size(), 1u);
      EXPECT_EQ(docs[0].printer, c.want_printer);
      EXPECT_EQ(docs[0].doc_name, "Ticket 1");
      EXPECT_EQ(docs[0].data, "abc");
    }
  }
}

TEST(SpoolerRawPrint, JobNameIsCutAtNul) {
  testing::FakeSpooler spooler;
  ASSERT_TRUE(SpoolerRawPrint(spooler, "Caja", std::string("Pedido\0 42", 10), "").ok());
  ASSERT_EQ(spooler.documents().size(), 1u);
  EXPECT_EQ(spooler.documents()[0].doc_name, "Pedido");
  EXPECT_EQ(spooler.documents()[0].data, "");
}

// Polls pred for up to ten seconds; for waiting on other threads only.
bool Eventually(const std::function<bool()>& pred) {
  for (int i = 0; i < 10000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return pred();
}

TEST(RawPrintNetwork, BytesArriveUnchanged) {
  // The long one is more than a socket takes at once.
  for (const std::string& data : {AllBytes(), std::string(8 << 20, '\x1b'), std::string()}) {
    PrinterEmulator printer(EmulatorOptions{});
    Result<int> port = printer.Start();
    ASSERT_TRUE(port.ok());
    Status s = RawPrintNetwork(testing::SystemEnv(), "127.0.0.1", port.value(), data);
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(ReceivedWhenComplete(printer, data.size()), data);
    // Even for no bytes.
    EXPECT_TRUE(Eventually([&] { return printer.Connections() == 1; }));
  }
}

// Whether this system lets a connected socket leave its I/O context for
// another (SocketDrainer::Adopt). Windows does from 8.1 on
// (FileReplaceCompletionInformation); wine 8 does not, and a send there drains
// on its own thread for the grace period.
bool SocketsChangeIoContext() {
  namespace asio = boost::asio;
  using asio::ip::tcp;
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();
  boost::system::error_code ec;
  const auto handle = client.release(ec);
  if (ec) return false;
  tcp::socket adopted(io);
  adopted.assign(tcp::v4(), handle, ec);
  return !ec;
}

// A printer that keeps its side open holds up the job's outcome only for the
// short wait for its end, not for the grace its connection is given: that
// connection is closed for it once it closes.
TEST(RawPrintNetwork, ReturnsBeforeThePrinterClosesItsSide) {
  if (!SocketsChangeIoContext()) GTEST_SKIP() << "this system cannot hand a socket to the drainer's thread";
  namespace asio = boost::asio;
  using asio::ip::tcp;
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  std::promise<void> close_now;
  std::string received;
  std::thread printer([&] {
    tcp::socket s = acceptor.accept();
    boost::system::error_code ec;
    char buf[256];
    while (!ec) received.append(buf, s.read_some(asio::buffer(buf), ec));
    // The sender has shut its side; this one stays open until told.
    close_now.get_future().wait();
    s.close();
  });
  SocketDrainer& drainer = SocketDrainer::Shared();
  ASSERT_TRUE(Eventually([&] { return drainer.Pending() == 0; }));
  const Status s = RawPrintNetwork(testing::SystemEnv(), "127.0.0.1", acceptor.local_endpoint().port(),
                                   "ticket", std::chrono::hours(1));
  EXPECT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(drainer.Pending(), 1u);
  close_now.set_value();
  printer.join();
  EXPECT_EQ(received, "ticket");
  EXPECT_TRUE(Eventually([&] { return drainer.Pending() == 0; }));
}

// A printer a case sends to: where it listens and what it has read.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual int Port() const = 0;
  virtual std::string Received() const = 0;
};

class EmulatorPeer final : public Peer {
 public:
  explicit EmulatorPeer(EmulatorOptions::Mode mode) : printer_(Options(mode)), port_(printer_.Start()) {}
  int Port() const override { return port_.ok() ? port_.value() : 0; }
  std::string Received() const override { return printer_.Received(); }

 private:
  static EmulatorOptions Options(EmulatorOptions::Mode mode) {
    EmulatorOptions o;
    o.mode = mode;
    return o;
  }
  PrinterEmulator printer_;
  Result<int> port_;
};

class OneConnectionPeer final : public Peer {
 public:
  using AtEnd = testing::OneConnectionPrinter::AtEnd;
  explicit OneConnectionPeer(AtEnd at_end,
                             std::size_t read_limit = testing::OneConnectionPrinter::kEverything)
      : printer_(at_end, read_limit) {}
  int Port() const override { return printer_.port(); }
  std::string Received() const override { return printer_.Received(); }

 private:
  testing::OneConnectionPrinter printer_;
};

// The send fails when the printer hung up before taking the job or threw
// away bytes it had not read, and succeeds when it read them all, whether it
// then closes or keeps its side open.
TEST(RawPrintNetwork, HowThePrinterEndsTheConnection) {
  const std::string left = "la impresora cerró la conexión sin recibir el trabajo";
  const std::string cut = "la impresora cortó la conexión sin recibir todo el trabajo";
  // One write that the sockets hold at once, so the send never waits on the
  // printer to read.
  const std::string ticket(4096, 'x');
  using Mode = EmulatorOptions::Mode;
  using AtEnd = OneConnectionPeer::AtEnd;
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Peer>()> start;
    // Any of these; none is success.
    std::vector<std::string> errors;
    std::size_t want_read;
    // A refusal whose end crosses our bytes is told apart only by the count
    // of unacknowledged bytes, which not every system gives.
    bool needs_counts = false;
  } cases[] = {
      {"closes as it accepts",
       [] { return std::make_unique<EmulatorPeer>(Mode::kRefuse); },
       {left, cut},
       0,
       true},
      {"reads to the end, then closes",
       [] { return std::make_unique<EmulatorPeer>(Mode::kNormal); },
       {},
       ticket.size()},
      {"reads to the end, stays open",
       [] { return std::make_unique<OneConnectionPeer>(AtEnd::kKeepOpen); },
       {},
       ticket.size()},
      {"reads part, closes with the rest unread",
       [] { return std::make_unique<OneConnectionPeer>(AtEnd::kClose, 100); },
       {cut},
       100},
  };
  const bool counts = testing::SystemCountsUnacknowledgedBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_counts && !counts) {
      std::cout << "skipped \"" << c.what << "\": this system does not count unacknowledged bytes\n";
      continue;
    }
    const std::unique_ptr<Peer> peer = c.start();
    ASSERT_NE(peer->Port(), 0);
    const Status s = RawPrintNetwork(testing::SystemEnv(), "127.0.0.1", peer->Port(), ticket);
    if (c.errors.empty()) {
      EXPECT_TRUE(s.ok()) << s.message();
    } else {
      EXPECT_THAT(c.errors, ::testing::Contains(s.message()));
    }
    testing::WaitUntil([&] { return peer->Received().size() >= c.want_read; });
    EXPECT_EQ(peer->Received(), ticket.substr(0, c.want_read));
  }
}

// However the refusal and the bytes meet, a printer that closes as it
// accepts never counts as printed; once in a few thousand sends here its end
// crosses the bytes, which only the count of unacknowledged bytes tells.
TEST(RawPrintNetwork, RefusalNeverCountsAsPrinted) {
  if (!testing::SystemCountsUnacknowledgedBytes())
    GTEST_SKIP() << "this system does not count unacknowledged bytes";
  EmulatorPeer printer(EmulatorOptions::Mode::kRefuse);
  ASSERT_NE(printer.Port(), 0);
  int printed = 0;
  for (int i = 0; i < 5000; ++i)
    printed += RawPrintNetwork(testing::SystemEnv(), "127.0.0.1", printer.Port(), "ticket\n").ok();
  EXPECT_EQ(printed, 0);
  EXPECT_EQ(printer.Received(), "");
}

TEST(RawPrintNetwork, Ipv6Literal) {
  EmulatorOptions o;
  o.bind = "::1";
  PrinterEmulator printer(o);
  Result<int> port = printer.Start();
  if (!port.ok()) GTEST_SKIP() << "no IPv6 loopback: " << port.error().message;
  ASSERT_TRUE(RawPrintNetwork(testing::SystemEnv(), "::1", port.value(), "hola\n").ok());
  EXPECT_EQ(ReceivedWhenComplete(printer, 5), "hola\n");
}

TEST(RawPrintNetwork, PortZeroIsTheRawPrintingPort) {
  EmulatorOptions o;
  o.port = 9100;
  PrinterEmulator printer(o);
  Result<int> port = printer.Start();
  if (!port.ok()) GTEST_SKIP() << "port 9100 is taken here: " << port.error().message;
  ASSERT_TRUE(RawPrintNetwork(testing::SystemEnv(), "127.0.0.1", 0, "x").ok());
  EXPECT_EQ(ReceivedWhenComplete(printer, 1), "x");
}

TEST(RawPrintNetwork, ConnectionErrorsNameTheAddress) {
  const int free_port = testing::FreeLoopbackPort();
  const testing::FullListener hanging;
  const std::string hanging_address = "127.0.0.1:" + std::to_string(hanging.port());
  const std::string nul_host("h\0st", 4);
  struct Case {
    std::string host;
    std::int64_t port;
    std::string prefix;  // followed by the system's words for the cause
    std::string cause;   // our own words, when it is ours
  } cases[] = {
      {"127.0.0.1", free_port, "no se puede conectar a 127.0.0.1:" + std::to_string(free_port) + ": ", ""},
      {"127.0.0.1", hanging.port(), "no se puede conectar a " + hanging_address + ": ", ""},
      {"fe80::1", 515, "no se puede conectar a [fe80::1]:515: ", ""},
      {"nohost.invalid", 9100, "no se puede conectar a nohost.invalid:9100: ", ""},
      {"127.0.0.1", -1, "no se puede conectar a 127.0.0.1:-1: ", "puerto no válido"},
      {"127.0.0.1", 65536, "no se puede conectar a 127.0.0.1:65536: ", "puerto no válido"},
      {nul_host, 0, "no se puede conectar a " + nul_host + ":9100: ", "nombre de host no válido"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    Status s = RawPrintNetwork(testing::SystemEnv(), c.host, c.port, "data");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(s.ok());
    ASSERT_EQ(s.message().rfind(c.prefix, 0), 0u) << s.message();
    const std::string cause = s.message().substr(c.prefix.size());
    if (c.cause.empty()) {
      EXPECT_FALSE(cause.empty());
    } else {
      EXPECT_EQ(cause, c.cause);
    }
    // Connecting, name lookup included, gives up after 4 seconds.
    if (cause == "tiempo de espera agotado") {
      EXPECT_GE(took, std::chrono::milliseconds(3900));
    }
    EXPECT_LT(took, std::chrono::seconds(5)) << s.message();
  }
}

TEST(RawPrintNetwork, StalledPrinterTimesOutAfterTenSeconds) {
  EmulatorOptions o;
  o.mode = EmulatorOptions::Mode::kStall;
  o.stall_after = 1000;
  o.remember = false;
  PrinterEmulator printer(o);
  Result<int> port = printer.Start();
  ASSERT_TRUE(port.ok());
  const auto start = std::chrono::steady_clock::now();
  // Far more than the socket buffers of both ends hold.
  Status s = RawPrintNetwork(testing::SystemEnv(), "127.0.0.1", port.value(), std::string(64 << 20, 'x'));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "tiempo de espera agotado");
  EXPECT_GE(took, std::chrono::milliseconds(9900));
  // Well short of a transport that waits for ever, with room for a loaded machine.
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
}  // namespace corvane::printer

namespace corvane::printer {
namespace {

// A job's source that counts its readings.
struct CountedSource {
  std::string data;
  int reads = 0;
  JobSource Source() {
    return [this]() -> Result<std::shared_ptr<const std::string>> {
      ++reads;
      return std::make_shared<const std::string>(data);
    };
  }
};

TEST(ProbeAndPrintNetwork, AskedAndSentOverOneConnection) {
  const struct {
    const char* what;
    std::map<int, std::string> answers;
    const char* state;
    bool sent;
  } cases[] = {
      {"ready", {{1, "\x16"}, {2, "\x12"}, {4, "\x12"}}, "ok", true},
      {"no status", {}, "ok", true},
      {"out of paper", {{1, "\x1e"}, {2, "\x36"}, {4, "\x72"}}, "paper_out", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmulatorOptions o;
    o.answers = c.answers;
    PrinterEmulator printer(o);
    const int port = printer.Start().value();
    CountedSource job{AllBytes()};
    const Attempt a = ProbeAndPrintNetwork(testing::SystemEnv(), "127.0.0.1", port, job.Source());
    EXPECT_EQ(a.status.State, c.state);
    EXPECT_EQ(a.status.Printer, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(job.reads, c.sent ? 1 : 0) << "the job is read only for a printer that takes it";
    EXPECT_EQ(a.outcome.ok(), c.sent) << a.outcome.message();
    if (!c.sent) {
      EXPECT_EQ(a.outcome.message(), "sin papel");
    }
    EXPECT_EQ(ReceivedWhenComplete(printer, c.sent ? 256 : 0), c.sent ? AllBytes() : "");
    EXPECT_EQ(printer.Connections(), 1);
  }
}

TEST(ProbeAndPrintNetwork, AnUnreachablePrinterIsNeitherAskedNorSent) {
  const int port = testing::FreeLoopbackPort();
  CountedSource job{"x"};
  const Attempt a = ProbeAndPrintNetwork(testing::SystemEnv(), "127.0.0.1", port, job.Source());
  EXPECT_EQ(a.status.State, "unreachable");
  EXPECT_EQ(a.outcome.message(), "no responde en la red");
  EXPECT_EQ(job.reads, 0);
}

TEST(ProbeAndPrintNetwork, AnUnreadableJobIsSaidSo) {
  EmulatorOptions o;
  o.answers = {{1, "\x16"}};
  PrinterEmulator printer(o);
  const int port = printer.Start().value();
  const Attempt a = ProbeAndPrintNetwork(testing::SystemEnv(), "127.0.0.1", port, [] {
    return Result<std::shared_ptr<const std::string>>(MakeError("roto"));
  });
  EXPECT_TRUE(a.unreadable);
  EXPECT_EQ(a.outcome.message(), "roto");
}

}  // namespace
}  // namespace corvane::printer
