// The COM ports of this computer: opened by name and set through their DCB,
// listed from the registry's HARDWARE\DEVICEMAP\SERIALCOMM.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/device_ports.h"

namespace corvane::platform {

// Opens COM1..COM256 (ComPortNumber) and nothing else: a name of any other
// form is reported missing and never reaches the system.
Result<std::unique_ptr<ByteLink>> OpenComPort(const std::string& port, const SerialSettings& settings);

// The ports drivers have registered, by number.
std::vector<FoundDevice> ListComPorts();

}  // namespace corvane::platform
