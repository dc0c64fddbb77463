/*
 * Checks how the spooler's words become a printer state, first on bare numbers and then through a
 * fake spooler. The table runs StatusFromWords over single and combined bits, the JSON test
 * follows the raw word into the output, and the last test walks SpoolerStatus through its outcomes
 * in one sequence, because the final check compares the whole list of names probed.
 */
#include "printer/spooler_status.h"

#include <gtest/gtest.h>

#include "testing/fake_spooler.h"

namespace corvane::printer {
namespace {

TEST(StatusFromWords, FirstMatchingConditionDecides) {
  struct Case {
    std::uint32_t status, attributes;
    const char* state;
    const char* detail;
    const char* warning;
  } cases[] = {
      {0, 0, "ok", "", ""},
      {0x00000090, 0, "offline", "impresora desconectada o apagada", ""},  // offline and paper out
      {0x00020010, 0, "paper_out", "sin papel", "paper_low"},
      {0x00020000, 0, "ok", "", "paper_low"},
      {0, 0x00000400, "offline", "impresora desconectada o apagada", ""},
      {0x00001000, 0, "offline", "impresora desconectada o apagada", ""},
      {0x00000040, 0, "paper_out", "sin papel", ""},
      {0x00400008, 0, "cover_open", "tapa abierta", ""},
      {0x00000009, 0, "paper_jam", "atasco de papel", ""},
      {0x00000003, 0, "paused", "impresora en pausa", ""},
      {0x00000002, 0, "error", "la impresora indica un error", ""},
      {0x00100000, 0, "error", "la impresora indica un error", ""},
      {0x00000004, 0, "ok", "", ""},  // pending deletion: not a printer condition
  };
  // Raw must equal the status word in each row, even where the state came from the attributes or
  // from no bit at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.status << "/" << c.attributes);
    const PrinterStatus s = StatusFromWords("Caja", c.status, c.attributes);
    EXPECT_EQ(s.Printer, "Caja");
    EXPECT_EQ(s.State, c.state);
    EXPECT_EQ(s.Detail, c.detail);
    EXPECT_EQ(s.Warning, c.warning);
    EXPECT_EQ(s.Online, s.State == "ok");
    EXPECT_EQ(s.Raw, c.status);
  }
}

TEST(StatusFromWords, RawLeftOutOfJsonWhenZero) {
  // The second argument of value is what a missing key yields, so 144 (0x90) proves that the key
  // was written.
  EXPECT_EQ(StatusToJson(StatusFromWords("Caja", 0x90, 0), "win:caja").value("raw", 0u), 144u);
  // The printer is offline by its attributes alone, so the status word is zero and the key is
  // absent.
  EXPECT_FALSE(StatusToJson(StatusFromWords("Caja", 0, 0x400), "win:caja").contains("raw"));
  EXPECT_EQ(StatusToJson(StatusFromWords("Caja", 0x20000, 0), "win:caja").value("raw", 0u), 131072u);
}

TEST(SpoolerStatus, SpoolerOutcomes) {
  testing::FakeSpooler spooler;
  spooler.states["Caja"] = {true, "", 0x10, 0};
  spooler.states["Muda"] = {true, "GetPrinter: acceso denegado", 0, 0};

  PrinterStatus s = SpoolerStatus(spooler, "Caja");
  EXPECT_EQ(s.State, "paper_out");
  EXPECT_EQ(s.Raw, 0x10u);

  // A state that cannot be read still counts as ok.
  s = SpoolerStatus(spooler, "Muda");
  EXPECT_EQ(s.State, "ok");
  EXPECT_TRUE(s.Online);
  EXPECT_EQ(s.Detail, "GetPrinter: acceso denegado");

  s = SpoolerStatus(spooler, "Nadie");
  EXPECT_EQ(s.Printer, "Nadie");
  EXPECT_EQ(s.State, "not_found");
  EXPECT_FALSE(s.Online);
  EXPECT_EQ(s.Detail.rfind("impresora no encontrada: ", 0), 0u) << s.Detail;

  // A NUL never reaches the spooler.
  const std::string nul("Ca\0ja", 5);
  // The explicit length of 5 keeps the bytes after the NUL, which a plain literal would cut to
  // "Ca".
  s = SpoolerStatus(spooler, nul);
  EXPECT_EQ(s.Printer, nul);
  EXPECT_EQ(s.State, "not_found");
  EXPECT_FALSE(s.Detail.empty());
  EXPECT_EQ(spooler.probed(), (std::vector<std::string>{"Caja", "Muda", "Nadie"}));
}

}  // namespace
}  // namespace corvane::printer
