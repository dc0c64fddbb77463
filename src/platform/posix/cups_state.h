// A CUPS printer's IPP state in the spooler's status words.
#pragma once

#include <string_view>

#include "platform/spooler.h"

namespace corvane::platform {

// Translates IPP printer-state (3 idle, 4 processing, 5 stopped) and the
// comma-separated printer-state-reasons into spooler_bits, so that the same
// table judges CUPS and Windows printers.
SpoolerState StateFromIpp(int printer_state, std::string_view reasons);

}  // namespace corvane::platform
