/*
 * Runs StateFromIpp over pairs of printer state and reason list without a CUPS server, and checks
 * the exact bits it sets. The same bits then go through the shared status table, so each case also
 * fixes the state and warning finally reported.
 */
#include "platform/posix/cups_state.h"

#include <gtest/gtest.h>

#include "printer/spooler_status.h"

namespace corvane::platform {
namespace {

namespace bits = spooler_bits;

TEST(StateFromIpp, ReasonsBecomeStatusBits) {
  struct Case {
    int state;
    const char* reasons;
    // Compared for equality, so a stray bit fails too. State 5 and the reason "paused" set the
    // same bit, and either one is enough.
    std::uint32_t status;
    // One state is chosen when several bits are set: offline goes before paper_out, and paper_jam
    // before paused. The warning is reported beside it.
    const char* judged;  // what the shared table makes of it
    const char* warning;
  } cases[] = {
      {3, "none", 0, "ok", ""},
      {3, "", 0, "ok", ""},
      {4, "connecting-to-device", 0, "ok", ""},
      {4, "cups-waiting-for-job-completed", 0, "ok", ""},
      {3, "offline-report", bits::kOffline, "offline", ""},
      {3, "offline", bits::kOffline, "offline", ""},
      {3, "media-empty-error", bits::kPaperOut, "paper_out", ""},
      {3, "media-needed", bits::kPaperOut, "paper_out", ""},
      {3, "media-empty-report", bits::kPaperOut, "paper_out", ""},
      {3, "door-open-error", bits::kDoorOpen, "cover_open", ""},
      {3, "cover-open", bits::kDoorOpen, "cover_open", ""},
      {3, "media-jam", bits::kPaperJam, "paper_jam", ""},
      {5, "paused", bits::kPaused, "paused", ""},
      {5, "none", bits::kPaused, "paused", ""},
      {3, "toner-empty-error", bits::kError, "error", ""},
      {3, "com.example-stuck-error", bits::kError, "error", ""},
      {3, "toner-low-warning", 0, "ok", ""},
      {3, "cups-insecure-filter-warning", 0, "ok", ""},
      {3, "media-low-report", bits::kTonerLow, "ok", "paper_low"},
      {3, "media-low", bits::kTonerLow, "ok", "paper_low"},
      {3, "media-low-report,media-jam", bits::kTonerLow | bits::kPaperJam, "paper_jam", "paper_low"},
      {5, "media-low-report, media-jam ,paused", bits::kTonerLow | bits::kPaperJam | bits::kPaused,
       "paper_jam", "paper_low"},
      {3, "offline-report,media-empty-error", bits::kOffline | bits::kPaperOut, "offline", ""},
      {3, "-error", 0, "ok", ""},  // a bare suffix names nothing
      {3, ",,", 0, "ok", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.state << " " << c.reasons);
    const SpoolerState st = StateFromIpp(c.state, c.reasons);
    // Translating never marks a printer as missing, not even for empty reasons; ReadState does
    // that when CUPS does not know the name.
    EXPECT_TRUE(st.found);
    EXPECT_EQ(st.error, "");
    EXPECT_EQ(st.status, c.status);
    // IPP input only fills the status word, so the attributes stay 0.
    EXPECT_EQ(st.attributes, 0u);
    const printer::PrinterStatus judged = printer::StatusFromWords("Caja", st.status, st.attributes);
    EXPECT_EQ(judged.State, c.judged);
    EXPECT_EQ(judged.Warning, c.warning);
  }
}

}  // namespace
}  // namespace corvane::platform
