/*
 * Turns what the spooler reports about a printer into a PrinterStatus. SpoolerStatus asks the
 * spooler and settles the cases that leave no words to judge; otherwise it hands both words to
 * StatusFromWords, where the first matching table row names the state. Nothing is kept between
 * calls.
 */
#include "printer/spooler_status.h"

#include "printer/transports.h"

namespace corvane::printer {
namespace {

namespace bits = platform::spooler_bits;

struct Condition {
  std::uint32_t status_bits;
  std::uint32_t attribute_bits;
  const char* state;
  const char* detail;
};

// In order of precedence: a printer that is off says nothing reliable about
// its paper, and so on down.
constexpr Condition kConditions[] = {
    {bits::kOffline | bits::kNotAvailable, bits::kWorkOffline, "offline", "impresora desconectada o apagada"},
    {bits::kPaperOut | bits::kPaperProblem, 0, "paper_out", "sin papel"},
    {bits::kDoorOpen, 0, "cover_open", "tapa abierta"},
    {bits::kPaperJam, 0, "paper_jam", "atasco de papel"},
    {bits::kPaused, 0, "paused", "impresora en pausa"},
    {bits::kError, 0, "error", "la impresora indica un error"},
    {bits::kUserIntervention, 0, "error", "la impresora indica un error"},
};

PrinterStatus NotFound(const std::string& printer, const std::string& detail) {
  PrinterStatus s;
  s.Printer = printer;
  s.State = "not_found";
  s.Detail = detail;
  return s;
}

}  // namespace

PrinterStatus StatusFromWords(const std::string& printer, std::uint32_t status, std::uint32_t attributes) {
  PrinterStatus s = OkStatus(printer);
  s.Raw = status;
  for (const Condition& c : kConditions) {
    // A zero mask matches nothing, so a row with attribute_bits 0 looks at the status word alone.
    // Status 0x90 fits both the offline and the paper row and ends as offline.
    if ((status & c.status_bits) != 0 || (attributes & c.attribute_bits) != 0) {
      s.State = c.state;
      s.Detail = c.detail;
      break;
    }
  }
  // Kept apart from the table because it changes no state: 0x20010 gives paper_out with this
  // warning, 0x20000 stays ok with it.
  if ((status & bits::kTonerLow) != 0) s.Warning = "paper_low";
  s.Online = s.State == "ok";
  return s;
}

PrinterStatus SpoolerStatus(platform::Spooler& spooler, const std::string& name) {
  if (name.find('\0') != std::string::npos) return NotFound(name, NulInNameError().message);
  const platform::SpoolerState st = spooler.ReadState(name);
  if (!st.found) return NotFound(name, st.error);
  if (!st.error.empty()) {
    PrinterStatus s = OkStatus(name);
    s.Detail = st.error;
    return s;
  }
  return StatusFromWords(name, st.status, st.attributes);
}

}  // namespace corvane::printer
