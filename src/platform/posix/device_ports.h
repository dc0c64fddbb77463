// Serial ports and USB printers on Linux: ttys set with termios, usblp's
// /dev/usb/lp* found through sysfs.
#pragma once

#include <memory>
#include <string>

#include "platform/device_ports.h"

namespace corvane::platform {

// sys_root and dev_root stand for /sys and /dev; tests give folders of their
// own that lead to pseudo-terminals.
std::unique_ptr<DevicePorts> MakePosixDevicePorts(std::string sys_root = "/sys",
                                                  std::string dev_root = "/dev");

}  // namespace corvane::platform
