/*
 * Exercises wired printers through TransportFor with a scripted link in place of a port, then the
 * turn-taking itself with real threads. The fixture owns the link and lends it to each transport,
 * so a test can set the answers beforehand and read what was written after the transport has gone.
 * Assigning a new ScriptedLink starts a fresh script for the next step. The DeviceTurns tests use
 * short waits to show that someone is blocked and long ones to show that they get through.
 */
#include "printer/transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "testing/fake_platform.h"
#include "testing/fake_spooler.h"
#include "testing/scripted_link.h"
#include "testing/system_env.h"

namespace corvane::printer {
namespace {

using namespace std::chrono_literals;

// A wired printer whose link the test holds on to after the transport is done.
struct Wired : ::testing::Test {
  // Each opening wraps the same link member, so a transport that destroys its link leaves the
  // recorded bytes in place.
  Wired() {
    devices.open = [this](const std::string&) -> Result<std::unique_ptr<platform::ByteLink>> {
      return std::unique_ptr<platform::ByteLink>(std::make_unique<testing::BorrowedLink>(link));
    };
  }
  std::unique_ptr<Transport> For(const target::PrintTarget& t) { return TransportFor(reach, t); }

  testing::FakeSpooler spooler;
  testing::FakeDevicePorts devices;
  DeviceTurns turns;
  Reach reach{testing::SystemEnv(), spooler, devices, turns};
  testing::ScriptedLink link{{{1, 0x16}, {2, 0x12}, {4, 0x12}}};
};

TEST_F(Wired, StatusIsAskedOverTheDevicesOwnLink) {
  // A printer that answers nothing still counts as ok, with a detail saying so; only one whose
  // line is held becomes offline.
  const struct {
    std::map<unsigned char, unsigned char> answers;
    bool held;
    const char* state;
    const char* detail;
  } cases[] = {
      {{{1, 0x16}, {2, 0x12}, {4, 0x12}}, false, "ok", ""},
      {{{1, 0x1E}, {2, 0x36}, {4, 0x72}}, false, "paper_out", "sin papel"},
      {{}, false, "ok", "conectada (sin información de estado)"},
      {{{1, 0x16}}, true, "offline", "la impresora no acepta datos (apagada o detenida)"},
  };
  for (const auto& c : cases) {
    link = testing::ScriptedLink(c.answers);
    link.held = c.held;
    const PrinterStatus s = For(target::SerialPrinter{"/dev/ttyUSB0"})->Probe();
    EXPECT_EQ(s.Printer, "/dev/ttyUSB0");
    EXPECT_EQ(s.State, c.state);
    EXPECT_EQ(s.Detail, c.detail);
    EXPECT_EQ(s.Online, std::string(c.state) == "ok");
  }
}

TEST_F(Wired, ADeviceThatCannotBeOpenedIsNotFoundOrInError) {
  devices.open = nullptr;  // every device missing
  PrinterStatus s = For(target::UsbPrinter{"04b8:0202"})->Probe();
  EXPECT_EQ(s.State, "not_found");
  EXPECT_EQ(s.Detail, "impresora USB no encontrada: 04b8:0202");
  EXPECT_FALSE(s.Online);
  // Send has no state to report, so the reason for the failed opening comes back as its error.
  EXPECT_EQ(For(target::SerialPrinter{"COM9"})->Send("", "x").message(), "puerto serie no encontrado: COM9");

  devices.open = [](const std::string& id) -> Result<std::unique_ptr<platform::ByteLink>> {
    // Any cause but kNotFound gives the state "error": the port exists but cannot be used.
    return Error{"puerto serie ocupado o sin permiso: " + id, ErrorCause::kDenied};
  };
  s = For(target::SerialPrinter{"COM3"})->Probe();
  EXPECT_EQ(s.State, "error");
  EXPECT_EQ(s.Detail, "puerto serie ocupado o sin permiso: COM3");
}

TEST_F(Wired, AJobGoesInStepsAndWaitsForTheLine) {
  std::string job;
  // A repeating alphabet rather than one letter, so that steps lost or swapped would show when the
  // bytes are compared.
  for (int i = 0; i < 1000; ++i) job += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(For(target::SerialPrinter{"COM3", 115200})->Send("ticket", job).ok());
  EXPECT_EQ(link.written, job);
  // 1000 bytes make three steps of 256 and a last one of 232.
  EXPECT_EQ(link.writes(), 4);  // 256-byte steps, each with its own deadline
  EXPECT_TRUE(link.ended());
  EXPECT_EQ(devices.opened(), std::vector<std::string>{"COM3"});
}

TEST_F(Wired, AFailedStepFailsTheJob) {
  link.fail_at = 600;
  const Status s = For(target::UsbPrinter{"04b8:0202"})->Send("ticket", std::string(1000, 'x'));
  EXPECT_EQ(s.message(), "se desconectó");
  // Two steps make 512 bytes; the third would reach 768, past the failure at 600, and none of it
  // is recorded.
  EXPECT_EQ(link.written.size(), 512u);
  EXPECT_FALSE(link.ended());
  // A line that never empties fails too.
  link = testing::ScriptedLink();
  link.held = true;
  EXPECT_FALSE(For(target::UsbPrinter{"04b8:0202"})->Send("ticket", "x").ok());
}

TEST_F(Wired, AProbeDuringAJobDoesNotTouchTheLine) {
  {
    // The key a transport derives from port COM3. It is in lower case, so "COM3" and "com3" share
    // one turn, as the probe after this block relies on.
    const DeviceTurns::Turn job = turns.ForJob("serial:com3");
    const PrinterStatus s = For(target::SerialPrinter{"COM3"})->Probe();
    EXPECT_EQ(s.State, "ok");
    EXPECT_EQ(s.Detail, "imprimiendo un trabajo");
    EXPECT_TRUE(devices.opened().empty());
    // Another port is not held.
    EXPECT_EQ(For(target::SerialPrinter{"COM4"})->Probe().Detail, "");
  }
  EXPECT_EQ(For(target::SerialPrinter{"com3"})->Probe().Detail, "");
}

TEST_F(Wired, AnAttemptHasTheDeviceOnceFromItsStatusToItsLastByte) {
  const auto source = [] {
    return Result<std::shared_ptr<const std::string>>(std::make_shared<const std::string>("ticket"));
  };
  Attempt a = For(target::SerialPrinter{"COM3"})->ProbeAndSend("", source);
  EXPECT_EQ(a.status.State, "ok");
  EXPECT_TRUE(a.outcome.ok()) << a.outcome.message();
  EXPECT_EQ(link.written, "ticket");
  // One round of queries and one opening for the whole attempt: the job went out over the link
  // that was probed.
  EXPECT_EQ(link.asked(), (std::vector<unsigned char>{1, 2, 4}));
  EXPECT_EQ(devices.opened(), std::vector<std::string>{"COM3"});

  link = testing::ScriptedLink({{1, 0x1E}, {2, 0x36}, {4, 0x72}});
  a = For(target::SerialPrinter{"COM3"})->ProbeAndSend("", source);
  EXPECT_EQ(a.outcome.message(), "sin papel");
  // The status stopped the job before any byte of it was written, and its detail became the
  // outcome's message.
  EXPECT_EQ(link.written, "");
}

TEST(DeviceTurns, AJobWaitsForAProbeAndAProbeNotForAJob) {
  DeviceTurns turns;
  std::optional<DeviceTurns::Turn> probe = turns.ForProbe("k");
  ASSERT_TRUE(probe);
  std::promise<void> job_has_it;
  std::thread job([&] {
    const DeviceTurns::Turn t = turns.ForJob("k");
    job_has_it.set_value();
    // Keeps the turn for a while after the signal, so that the probe below meets a job still
    // holding it.
    std::this_thread::sleep_for(100ms);
  });
  auto got = job_has_it.get_future();
  EXPECT_EQ(got.wait_for(50ms), std::future_status::timeout);  // the probe has it
  probe.reset();
  EXPECT_EQ(got.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(turns.ForProbe("k"));  // the job has it: no waiting
  // The job's turn ends with its thread function, so only after the join is the key sure to be
  // free.
  job.join();
  EXPECT_TRUE(turns.ForProbe("k"));
}

TEST(DeviceTurns, ProbesTakeTurns) {
  DeviceTurns turns;
  std::optional<DeviceTurns::Turn> first = turns.ForProbe("k");
  // The async policy forces a thread of its own; a deferred call would not start until get, and
  // the wait would not report a timeout.
  auto second = std::async(std::launch::async, [&] { return turns.ForProbe("k").has_value(); });
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
  first.reset();
  // True means that the second probe waited and got its turn, where a running job would have sent
  // it away empty.
  EXPECT_TRUE(second.get());
}

}  // namespace
}  // namespace corvane::printer
