// The operating system's print spooler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

// A spooler printer's state as the Windows spooler words it: its status word
// (PRINTER_STATUS_* bits) and its attributes word (PRINTER_ATTRIBUTE_* bits).
struct SpoolerState {
  std::uint32_t status = 0;
  std::uint32_t attributes = 0;
};

class Spooler {
 public:
  virtual ~Spooler() = default;
  // Returns the names of the spooler's printers in its own order.
  // Errors read "EnumPrinters: <cause>".
  virtual Result<std::vector<std::string>> ListPrinters() = 0;
  // Returns the default printer's name, or the error "no hay impresora
  // predeterminada" / "GetDefaultPrinter: <cause>".
  virtual Result<std::string> DefaultPrinter() = 0;
  // Sends data as one RAW document named doc_name to the named printer (not
  // empty). Errors carry the texts of the spooler transport.
  virtual Status PrintRaw(const std::string& printer, const std::string& doc_name,
                          const std::string& data) = 0;
  // Reads the printer's state words. Errors: the printer cannot be opened
  // (open_failed set, message "impresora no encontrada: <cause>"), or its state
  // cannot be read (open_failed clear, message "GetPrinter: <cause>").
  struct StateError {
    bool open_failed = false;
    std::string message;
  };
  virtual Result<SpoolerState> ReadState(const std::string& printer, StateError* error) = 0;
};

}  // namespace corvane::platform
