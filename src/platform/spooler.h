// The operating system's print spooler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

// The bits of a spooler printer's state, valued as the Windows spooler's
// PRINTER_STATUS_* and PRINTER_ATTRIBUTE_* words; other spoolers translate
// their own state into them so that one table judges every printer.
namespace spooler_bits {
inline constexpr std::uint32_t kPaused = 0x00000001;
inline constexpr std::uint32_t kError = 0x00000002;
inline constexpr std::uint32_t kPaperJam = 0x00000008;
inline constexpr std::uint32_t kPaperOut = 0x00000010;
inline constexpr std::uint32_t kPaperProblem = 0x00000040;
inline constexpr std::uint32_t kOffline = 0x00000080;
inline constexpr std::uint32_t kNotAvailable = 0x00001000;
inline constexpr std::uint32_t kTonerLow = 0x00020000;  // read as "paper low"
inline constexpr std::uint32_t kUserIntervention = 0x00100000;
inline constexpr std::uint32_t kDoorOpen = 0x00400000;
// Attributes word.
inline constexpr std::uint32_t kWorkOffline = 0x00000400;
}  // namespace spooler_bits

// A spooler printer's state words, or why they could not be read.
struct SpoolerState {
  bool found = true;             // false: the printer cannot be opened
  std::string error;             // "impresora no encontrada: <cause>", "GetPrinter: <cause>", or empty
  std::uint32_t status = 0;      // spooler_bits status word
  std::uint32_t attributes = 0;  // spooler_bits attributes word
};

// Implementations may be called from several threads at once.
class Spooler {
 public:
  virtual ~Spooler() = default;
  // Returns the names of the spooler's printers in its own order; none where no
  // spooler runs. Errors read "EnumPrinters: <cause>" (Windows), "CUPS: <cause>".
  virtual Result<std::vector<std::string>> ListPrinters() = 0;
  // Returns the default printer's name; errors "no hay impresora predeterminada" (also where no
  // spooler runs), "GetDefaultPrinter: <cause>" (Windows), "CUPS: <cause>".
  virtual Result<std::string> DefaultPrinter() = 0;
  // Sends data as one RAW document named doc_name. REQUIRES: printer not empty; no NUL in either name.
  // Errors: "no se puede abrir la impresora \"<name>\": <cause>", "StartDocPrinter: <cause>",
  // "StartPagePrinter: <cause>", "WritePrinter: <cause>", "escritos <n> de <len> bytes".
  virtual Status PrintRaw(const std::string& printer, const std::string& doc_name,
                          const std::string& data) = 0;
  // Reads the printer's state words. REQUIRES: no NUL in printer.
  virtual SpoolerState ReadState(const std::string& printer) = 0;
};

}  // namespace corvane::platform
