/*
 * Checks where RealPrinters sends its calls, using a fake spooler that records probes and
 * documents and an emulated network printer on loopback. The last test needs neither: it calls
 * ProbedTarget directly with made-up statuses.
 */
#include "printer/real_printers.h"

#include <gtest/gtest.h>

#include "printer-emulator/printer_emulator.h"
#include "testing/fake_platform.h"
#include "testing/fake_spooler.h"
#include "testing/system_env.h"
#include "testing/wait_until.h"

namespace corvane::printer {
namespace {

TEST(RealPrinters, EmptyNameIsTheDefaultPrinter) {
  testing::FakeSpooler spooler;
  spooler.states["Cocina"] = {true, "", 0x00400000, 0};
  RealPrinters printers(testing::SystemEnv(), spooler, testing::NoDevices());

  // A default-constructed target has neither host nor name, so it stands for the default printer,
  // and none is set yet.
  PrinterStatus s = printers.Probe(target::PrintTarget{});
  EXPECT_EQ(s.Printer, "");
  EXPECT_EQ(s.State, "not_found");
  EXPECT_FALSE(s.Online);
  EXPECT_EQ(s.Detail, "no hay impresora predeterminada");

  spooler.default_printer = std::string("Cocina");
  s = printers.Probe(target::PrintTarget{});
  EXPECT_EQ(s.Printer, "Cocina");
  EXPECT_EQ(s.State, "cover_open");

  // A name the fake has no state for is reported under that name, without falling back to the
  // default.
  s = printers.Probe(target::SpoolerPrinter{"Caja"});
  EXPECT_EQ(s.Printer, "Caja");
  EXPECT_EQ(s.State, "not_found");
  // The first probe is absent: with no default printer there was no name to ask the spooler about.
  EXPECT_EQ(spooler.probed(), (std::vector<std::string>{"Cocina", "Caja"}));
}

TEST(RealPrinters, AHostIsReachedOverTheNetworkAndANameThroughTheSpooler) {
  emulator::EmulatorOptions o;
  // Query 4 answers 0x0c: 0x0c & 0x60 is 0, so paper is not out, but 0x0c & 0x0C is not 0, which
  // gives paper_low while the state stays ok.
  o.answers = {{1, "\x16"}, {2, "\x12"}, {4, "\x0c"}};
  emulator::PrinterEmulator emulator(o);
  Result<int> port = emulator.Start();
  ASSERT_TRUE(port.ok());
  testing::FakeSpooler spooler;
  RealPrinters printers(testing::SystemEnv(), spooler, testing::NoDevices());
  // This target carries a name besides its host; the host decides, so the spooler must not be
  // probed.
  const PrinterStatus s = printers.Probe(target::NetworkPrinter{"127.0.0.1", port.value(), "Caja"});
  EXPECT_EQ(s.Printer, "127.0.0.1:" + std::to_string(port.value()));
  EXPECT_EQ(s.State, "ok");
  EXPECT_EQ(s.Warning, "paper_low");
  EXPECT_TRUE(spooler.probed().empty());

  ASSERT_TRUE(printers.Send(target::NetworkPrinter{"127.0.0.1", port.value()}, "Ticket", "net").ok());
  ASSERT_TRUE(printers.Send(target::SpoolerPrinter{"Caja"}, "Ticket", "spool").ok());
  ASSERT_EQ(spooler.documents().size(), 1u);
  EXPECT_EQ(spooler.documents()[0].printer, "Caja");
  EXPECT_EQ(spooler.documents()[0].doc_name, "Ticket");
  EXPECT_EQ(spooler.documents()[0].data, "spool");
  // Send may return before the emulator has read everything, hence the wait.
  EXPECT_TRUE(testing::WaitUntil([&] { return emulator.Received() == "net"; }));
}

TEST(ProbedTarget, NamesTheDefaultPrinterAsProbed) {
  // Only a target with neither host nor name takes the probed name; the others must come back
  // unchanged, even when the status names another printer or the port is 0.
  struct Case {
    target::PrintTarget target;
    const char* probed;  // the status's Printer
    target::PrintTarget want;
  } cases[] = {
      {{}, "Cocina", target::SpoolerPrinter{"Cocina"}},
      {{}, "", {}},  // no default printer was found
      {target::SpoolerPrinter{"Caja"}, "Cocina", target::SpoolerPrinter{"Caja"}},
      {target::NetworkPrinter{"10.0.0.9", 9100}, "10.0.0.9:9100", target::NetworkPrinter{"10.0.0.9", 9100}},
      {target::NetworkPrinter{"10.0.0.9", 0, "Caja"}, "10.0.0.9:9100",
       target::NetworkPrinter{"10.0.0.9", 0, "Caja"}},
  };
  for (const Case& c : cases) {
    PrinterStatus status;
    status.Printer = c.probed;
    const target::PrintTarget got = ProbedTarget(c.target, status);
    EXPECT_EQ(got, c.want) << target::TargetKey(c.target) << " " << c.probed;
  }
}

}  // namespace
}  // namespace corvane::printer
