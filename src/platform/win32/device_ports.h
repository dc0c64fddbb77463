// Serial ports and USB printers on Windows: COM ports (com_ports.h) and
// printers driven by usbprint.sys alone (usb_printers.h).
#pragma once

#include <memory>

#include "platform/device_ports.h"

namespace corvane::platform {

std::unique_ptr<DevicePorts> MakeWindowsDevicePorts();

}  // namespace corvane::platform
