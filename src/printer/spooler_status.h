// The state of a spooler printer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/spooler.h"
#include "printer/printer_status.h"

namespace corvane::printer {

// Judges a printer from its spooler status and attributes words: the first
// matching condition of offline, paper out, cover open, paper jam, paused,
// error decides the state; the toner-low bit adds the warning "paper_low";
// raw keeps the status word.
PrinterStatus StatusFromWords(const std::string& printer, std::uint32_t status, std::uint32_t attributes);

// Probes the spooler printer called name. A name holding a
// NUL or naming no printer gives "not_found"; a state the spooler cannot
// read counts as "ok" with the reason as detail.
PrinterStatus SpoolerStatus(platform::Spooler& spooler, const std::string& name);

}  // namespace corvane::printer
