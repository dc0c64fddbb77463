#include "server/printer_methods.h"

#include <gtest/gtest.h>

#include "printer/real_printers.h"
#include "testing/fake_spooler.h"
#include "testing/system_env.h"

namespace corvane::server {
namespace {

TEST(FindPrinters, NamesInSpoolerOrder) {
  testing::FakeSpooler spooler;
  Result<Json> r = FindPrinters(spooler);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(DumpCompact(r.value()), "[]");

  spooler.printers = std::vector<std::string>{"Zeta", "Caja", "Cocina Ñ"};
  r = FindPrinters(spooler);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(DumpCompact(r.value()), R"(["Zeta","Caja","Cocina Ñ"])");

  spooler.printers = MakeError("EnumPrinters: el servicio no responde");
  r = FindPrinters(spooler);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "EnumPrinters: el servicio no responde");
}

TEST(GetDefaultPrinter, NameOrError) {
  testing::FakeSpooler spooler;
  Result<Json> r = GetDefaultPrinter(spooler);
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
  printer::RealPrinters printers(testing::SystemEnv(), spooler);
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
