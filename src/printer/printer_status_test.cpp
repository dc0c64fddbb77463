/*
 * Checks the text, the blocking rule and the JSON derived from a PrinterStatus, with hand-filled
 * values and no printer.
 */
#include "printer/printer_status.h"

#include <gtest/gtest.h>

namespace corvane::printer {
namespace {

// A detail wins even when the state is "ok"; underscores are replaced only when the state itself
// is shown.
TEST(StatusText, DetailOrStateInWords) {
  struct Case {
    const char* state;
    const char* detail;
    const char* want;
  } cases[] = {
      {"paper_out", "", "paper out"},
      {"not_found", "", "not found"},
      {"paper_out", "sin papel", "sin papel"},
      {"ok", "conectada (sin información de estado)", "conectada (sin información de estado)"},
      {"ok", "", "ok"},
  };
  for (const Case& c : cases) {
    PrinterStatus s;
    s.State = c.state;
    s.Detail = c.detail;
    EXPECT_EQ(StatusText(s), c.want);
  }
}

TEST(Blocking, EveryStateButOk) {
  for (const char* state :
       {"offline", "paper_out", "cover_open", "paper_jam", "paused", "error", "not_found", "unreachable"}) {
    PrinterStatus s;
    s.State = state;
    EXPECT_TRUE(Blocking(s)) << state;
  }
  PrinterStatus ok;
  ok.State = "ok";
  ok.Online = true;
  // A warning must not stop a job: Blocking ignores it while State is "ok".
  ok.Warning = "paper_low";
  EXPECT_FALSE(Blocking(ok));
}

TEST(StatusToJson, MembersInOrderRawOnlyWhenSet) {
  // The values are positional, so reordering PrinterStatus's fields would change what this sets.
  PrinterStatus s{"Caja", "ok", true, "", "", 0};
  EXPECT_EQ(DumpCompact(StatusToJson(s, "win:caja")),
            R"({"printer":"Caja","state":"ok","online":true,"warning":"","detail":"","key":"win:caja"})");
  // Compared as dumped text, this also pins the place of raw, between detail and key.
  s = {"Caja", "paper_out", false, "paper_low", "sin papel", 131088};
  EXPECT_EQ(
      DumpCompact(StatusToJson(s, "win:caja")),
      R"({"printer":"Caja","state":"paper_out","online":false,"warning":"paper_low","detail":"sin papel",)"
      R"("raw":131088,"key":"win:caja"})");
}

}  // namespace
}  // namespace corvane::printer
