// The names Windows gives serial ports and USB printers, read as text: what a
// page may name as a port, and what a device's path and registry entry say.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// The number of the port a page names: "COM1" to "COM256" in any letter case,
// optionally as "\\.\COM3". Anything else, a disk or a file among them, is no
// serial port.
std::optional<int> ComPortNumber(std::string_view name);

// The id (UsbId) of a USB printer from its interface's path,
// "\\?\usb#vid_04b8&pid_0202#<instance>#{guid}": the instance is the serial
// number, unless Windows made one up ("6&2a6f2e1b&0&1") because the device
// has none or is one function of a composite device ("...&mi_00#...").
// Nothing for a path of any other form.
std::optional<std::string> UsbIdOfPath(std::string_view path);

// What a person reads for the port in HARDWARE\DEVICEMAP\SERIALCOMM, from the
// entry's name (the driver's device, "\Device\Serial0") and port ("COM3").
std::string ComPortDescription(std::string_view device, std::string_view port);

}  // namespace corvane::platform
