// USB printers that Windows drives with usbprint.sys alone (no printer
// driver): found through SetupDi as interfaces of GUID_DEVINTERFACE_USBPRINT,
// opened by their interface's path.
//
// No such printer is at hand where this is built and tested, and wine has no
// usbprint.sys: only the empty list has run; the rest follows Microsoft's
// documentation of SetupDi and CreateFile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/device_ports.h"

namespace corvane::platform {

// Opens the first printer whose id answers to id (UsbIdMatches).
Result<std::unique_ptr<ByteLink>> OpenUsbPrinter(const std::string& id);

// The printers present, in the system's order.
std::vector<FoundDevice> ListUsbPrinters();

}  // namespace corvane::platform
