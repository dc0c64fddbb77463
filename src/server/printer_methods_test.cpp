#include "server/printer_methods.h"

#include <gtest/gtest.h>

#include "printer/real_printers.h"
#include "testing/fake_platform.h"
#include "testing/fake_spooler.h"
#include "testing/system_env.h"

namespace corvane::server {
namespace {

TEST(FindPrinters, SpoolerNamesInItsOrderThenWiredPrinters) {
  testing::FakeSpooler spooler;
  testing::FakeDevicePorts devices;
  Result<Json> r = FindPrinters(spooler, devices);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(DumpCompact(r.value()), "[]");

  spooler.printers = std::vector<std::string>{"Zeta", "Caja", "Cocina Ñ"};
  r = FindPrinters(spooler, devices);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(DumpCompact(r.value()), R"(["Zeta","Caja","Cocina Ñ"])");

  devices.found = {{platform::FoundDevice::Kind::kSerial, "/dev/ttyUSB0", "FTDI FT232R (/dev/ttyUSB0)"},
                   {platform::FoundDevice::Kind::kUsb, "04b8:0e15:X5A1", "EPSON TM-T20II"}};
  r = FindPrinters(spooler, devices);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(DumpCompact(r.value()),
            R"j(["Zeta","Caja","Cocina Ñ",{"name":"FTDI FT232R (/dev/ttyUSB0)","serial":"/dev/ttyUSB0"},)j"
            R"j({"name":"EPSON TM-T20II","usb":"04b8:0e15:X5A1"}])j");
  // Each entry reads back as the target it lists.
  target::PrintTarget t;
  ASSERT_TRUE(target::ReadTarget(r.value()[3], t).ok());
  EXPECT_EQ(target::TargetKey(t), "serial:/dev/ttyUSB0");
  ASSERT_TRUE(target::ReadTarget(r.value()[4], t).ok());
  EXPECT_EQ(target::TargetKey(t), "usb:04b8:0e15:X5A1");

  spooler.printers = MakeError("EnumPrinters: el servicio no responde");
  r = FindPrinters(spooler, devices);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "EnumPrinters: el servicio no responde");
}

TEST(GetDefaultPrinter, NameOrError) {
  testing::FakeSpooler spooler;
  Result<Json> r = GetDefaultPrinter(spooler);
  // With no default printer the answer is an error, not an empty name.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "no hay impresora predeterminada");
  spooler.default_printer = std::string("Caja");
  r = GetDefaultPrinter(spooler);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(DumpCompact(r.value()), R"("Caja")");
}

TEST(PrinterStatusOfParams, ProbesWhatWasRead) {
  testing::FakeSpooler spooler;
  spooler.default_printer = std::string("Caja");
  spooler.states["Caja"] = {true, "", 0, 0};
  spooler.states["Cocina"] = {true, "", 0x10, 0};
  printer::RealPrinters printers(testing::SystemEnv(), spooler, testing::NoDevices());
  struct Case {
    const char* params;
    const char* printer;  // what was probed
  } cases[] = {
      {R"({"printer":"Cocina"})", "Cocina"},
      {R"({"PRINTER":{"name":"Cocina"}})", "Cocina"},
      {R"({"printer":"Nadie"})", "Nadie"},
      // Unreadable or absent parameters probe the default printer.
      {"", "Caja"},
      {"null", "Caja"},
      {"{}", "Caja"},
      {"[1]", "Caja"},
      {"{oops", "Caja"},
      {R"({"printer":5})", "Caja"},
      {R"({"printer":{"name":"Cocina","port":"x"}})", "Caja"},
      {R"({"printer":null})", "Caja"},
  };
  for (const Case& c : cases) {
    const Json s = PrinterStatusOfParams(printers, c.params);
    EXPECT_EQ(s.value("printer", ""), c.printer) << c.params;
  }
  EXPECT_EQ(
      DumpCompact(PrinterStatusOfParams(printers, R"({"printer":"Cocina"})")),
      R"({"printer":"Cocina","state":"paper_out","online":false,"warning":"","detail":"sin papel","raw":16,)"
      R"("key":"win:cocina"})");
  EXPECT_EQ(PrinterStatusOfParams(printers, R"({"printer":"Nadie"})").value("state", ""), "not_found");
}

}  // namespace
}  // namespace corvane::server
