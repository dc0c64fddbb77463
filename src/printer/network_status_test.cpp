#include "printer/network_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "printer-emulator/printer_emulator.h"
#include "testing/scripted_link.h"
#include "testing/system_env.h"
#include "testing/tcp_peers.h"

namespace corvane::printer {
namespace {

using emulator::EmulatorOptions;
using emulator::PrinterEmulator;

// The emulator may still be reading what the probe sent when it returns.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

TEST(NetworkStatus, DecidesFromTheAnswers) {
  struct Case {
    std::map<int, std::string> answers;
    const char* state;
    const char* detail;
    const char* warning;
    std::vector<int> queries;
  } cases[] = {
      {{{1, "\x16"}, {2, "\x12"}, {4, "\x12"}}, "ok", "", "", {1, 2, 4}},
      // Each later query replaces the state the one before set.
      {{{1, "\x1e"}, {2, "\x36"}, {4, "\x72"}}, "paper_out", "sin papel", "", {1, 2, 4}},
      {{{1, "\x1e"}, {4, "\x12"}}, "offline", "impresora fuera de línea", "", {1, 2, 4}},
      {{{1, "\x1e"}, {2, "\x12"}, {4, "\x12"}}, "offline", "impresora fuera de línea", "", {1, 2, 4}},
      {{{1, "\x16"}, {2, "\x04"}, {4, "\x00"}}, "cover_open", "tapa abierta", "", {1, 2, 4}},
      {{{1, "\x16"}, {2, "\x60"}}, "paper_out", "sin papel", "", {1, 2, 4}},
      {{{1, "\x16"}, {2, "\x40"}, {4, "\x00"}}, "error", "error de la impresora", "", {1, 2, 4}},
      {{{1, "\x16"}, {2, "\x12"}, {4, "\x0c"}}, "ok", "", "paper_low", {1, 2, 4}},
      {{{1, "\x16"}, {2, "\x20"}, {4, "\x04"}}, "paper_out", "sin papel", "paper_low", {1, 2, 4}},
      {{{1, "\x16"}, {2, "\x12"}, {4, "\x40"}}, "paper_out", "sin papel", "", {1, 2, 4}},
      // A second byte stays in the connection and answers the next query.
      {{{1, "\x16\x20"}, {4, std::string(1, '\0')}}, "paper_out", "sin papel", "", {1, 2, 4}},
      // No answer to the first query: a device without status, asked no more.
      {{}, "ok", "conectada (sin información de estado)", "", {1}},
      {{{2, "\x20"}, {4, "\x60"}}, "ok", "conectada (sin información de estado)", "", {1}},
  };
  // Silent queries cost their full time-out each: the cases run side by side.
  struct Run {
    std::unique_ptr<PrinterEmulator> printer;
    int port = 0;
    std::future<PrinterStatus> status;
  };
  std::vector<Run> runs;
  for (const Case& c : cases) {
    EmulatorOptions o;
    o.answers = c.answers;
    Run r;
    r.printer = std::make_unique<PrinterEmulator>(o);
    Result<int> port = r.printer->Start();
    ASSERT_TRUE(port.ok()) << port.error().message;
    r.port = port.value();
    r.status = std::async(std::launch::async,
                          [p = r.port] { return NetworkStatus(testing::SystemEnv(), "127.0.0.1", p); });
    runs.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << "case " << i << ", state " << c.state);
    const PrinterStatus s = runs[i].status.get();
    EXPECT_EQ(s.Printer, "127.0.0.1:" + std::to_string(runs[i].port));
    EXPECT_EQ(s.State, c.state);
    EXPECT_EQ(s.Detail, c.detail);
    EXPECT_EQ(s.Warning, c.warning);
    EXPECT_EQ(s.Online, s.State == "ok");
    EXPECT_EQ(s.Raw, 0u);
  }
  Settle();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].printer->Queries(), cases[i].queries) << "case " << i;
    EXPECT_EQ(runs[i].printer->Received(), "") << "case " << i;
  }
}

TEST(NetworkStatus, DevicesThatDoNotAnswer) {
  // Silent: the connection is taken and nothing comes back. Refuse: it is
  // closed at once. Either way the printer may still print.
  for (auto mode : {EmulatorOptions::Mode::kSilent, EmulatorOptions::Mode::kRefuse}) {
    EmulatorOptions o;
    o.mode = mode;
    PrinterEmulator printer(o);
    Result<int> port = printer.Start();
    ASSERT_TRUE(port.ok());
    const PrinterStatus s = NetworkStatus(testing::SystemEnv(), "127.0.0.1", port.value());
    EXPECT_EQ(s.State, "ok");
    EXPECT_TRUE(s.Online);
    EXPECT_EQ(s.Detail, "conectada (sin información de estado)");
    EXPECT_EQ(printer.Connections(), 1);
  }
}

TEST(NetworkStatus, Ipv6Literal) {
  EmulatorOptions o;
  o.bind = "::1";
  o.answers = {{1, "\x16"}, {2, "\x12"}, {4, "\x12"}};
  PrinterEmulator printer(o);
  Result<int> port = printer.Start();
  if (!port.ok()) GTEST_SKIP() << "no IPv6 loopback: " << port.error().message;
  const PrinterStatus s = NetworkStatus(testing::SystemEnv(), "::1", port.value());
  EXPECT_EQ(s.Printer, "[::1]:" + std::to_string(port.value()));
  EXPECT_EQ(s.State, "ok");
  EXPECT_EQ(s.Detail, "");
}

TEST(NetworkStatus, UnreachableWhenNothingConnects) {
  const int free_port = testing::FreeLoopbackPort();
  const testing::FullListener hanging;
  struct Case {
    std::string host;
    std::int64_t port;
    std::string printer;
  } cases[] = {
      {"127.0.0.1", free_port, "127.0.0.1:" + std::to_string(free_port)},
      {"127.0.0.1", hanging.port(), "127.0.0.1:" + std::to_string(hanging.port())},
      {"127.0.0.1", -1, "127.0.0.1:-1"},
      {"127.0.0.1", 65536, "127.0.0.1:65536"},
      {"nohost.invalid", 0, "nohost.invalid:9100"},
      {std::string("bad\0host", 8), 0, std::string("bad\0host", 8) + ":9100"},
      {"", 9100, ":9100"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const PrinterStatus s = NetworkStatus(testing::SystemEnv(), c.host, c.port);
    EXPECT_EQ(s.Printer, c.printer);
    EXPECT_EQ(s.State, "unreachable");
    EXPECT_FALSE(s.Online);
    EXPECT_EQ(s.Detail, "no responde en la red");
    // Connecting, name lookup included, gives up after 2 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500)) << c.printer;
  }
}

}  // namespace
}  // namespace corvane::printer

namespace corvane::printer {
namespace {

// A link that answers each DLE EOT n from a table and records what was asked.
TEST(AskStatus, TheQueriesRunOverAnyLink) {
  const struct {
    std::map<unsigned char, unsigned char> answers;
    const char* state;
    const char* warning;
    std::vector<unsigned char> asked;
    bool held = false;
  } cases[] = {
      {{{1, 0x16}, {2, 0x12}, {4, 0x12}}, "ok", "", {1, 2, 4}},
      {{{1, 0x1E}, {2, 0x36}, {4, 0x72}}, "paper_out", "", {1, 2, 4}},
      {{{1, 0x16}, {2, 0x12}, {4, 0x0C}}, "ok", "paper_low", {1, 2, 4}},
      {{{1, 0x16}, {2, 0x04}, {4, 0x00}}, "cover_open", "", {1, 2, 4}},
      {{}, "ok", "", {1}},  // a device that does not answer is asked nothing more
      // One that does not take the query (off, or holding its line) would not
      // take a job either.
      {{{1, 0x16}}, "offline", "", {1}, true},
  };
  for (const auto& c : cases) {
    testing::ScriptedLink link(c.answers);
    link.held = c.held;
    PrinterStatus s;
    s.State = "ok";
    AskStatus(link, s);
    EXPECT_EQ(s.State, c.state);
    EXPECT_EQ(s.Warning, c.warning);
    EXPECT_EQ(link.asked(), c.asked);
  }
}

}  // namespace
}  // namespace corvane::printer
