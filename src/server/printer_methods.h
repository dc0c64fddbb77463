// The WebSocket methods that read printers: printers.find,
// printers.getDefault and printers.status.
#pragma once

#include <string_view>

#include "platform/device_ports.h"
#include "platform/spooler.h"
#include "printer/printers.h"
#include "server/method_table.h"

namespace corvane::server {

// Registers printers.find, printers.getDefault, printers.status and
// printers.subscribe (see Subscribe). The table's callers run the origin gate
// before them.
void AddPrinterMethods(MethodTable& table, platform::Spooler& spooler, platform::DevicePorts& devices,
                       printer::Printers& printers);

// printers.find: the spooler's printer names in its order, then the serial
// ports and USB printers present as targets a page can pass back
// ({"name": what they are, "serial": port} and {"name", "usb": id}); [] when
// there are none. A spooler that fails fails the call.
Result<Json> FindPrinters(platform::Spooler& spooler, platform::DevicePorts& devices);

// printers.getDefault: the default printer's name.
Result<Json> GetDefaultPrinter(platform::Spooler& spooler);

// printers.status: the record of the printer that params name. Never an
// error: parameters that cannot be read name what was read of them, which
// for nothing at all is the default printer.
Json PrinterStatusOfParams(printer::Printers& printers, std::string_view raw_params);

}  // namespace corvane::server
