// The WebSocket methods that read printers: printers.find,
// printers.getDefault and printers.status.
#pragma once

#include <string_view>

#include "platform/spooler.h"
#include "printer/printers.h"
#include "server/method_table.h"

namespace corvane::server {

// Registers printers.find, printers.getDefault, printers.status and
// printers.subscribe (see Subscribe). The table's callers run the origin gate
// before them.
void AddPrinterMethods(MethodTable& table, platform::Spooler& spooler, printer::Printers& printers);

// printers.find: the spooler's printer names in its order, [] when none.
Result<Json> FindPrinters(platform::Spooler& spooler);

// printers.getDefault: the default printer's name.
Result<Json> GetDefaultPrinter(platform::Spooler& spooler);

// printers.status: the record of the printer that params name. Never an
// error: parameters that cannot be read name what was read of them, which
// for nothing at all is the default printer.
Json PrinterStatusOfParams(printer::Printers& printers, std::string_view raw_params);

}  // namespace corvane::server
