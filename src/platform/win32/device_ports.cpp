#include "platform/win32/device_ports.h"

#include "platform/win32/com_ports.h"
#include "platform/win32/usb_printers.h"

namespace corvane::platform {
namespace {

class WindowsDevicePorts final : public DevicePorts {
 public:
  Result<std::unique_ptr<ByteLink>> OpenSerial(const std::string& port,
                                               const SerialSettings& settings) override {
    return OpenComPort(port, settings);
  }

  Result<std::unique_ptr<ByteLink>> OpenUsb(const std::string& id) override { return OpenUsbPrinter(id); }

  std::vector<FoundDevice> List() override {
    std::vector<FoundDevice> found = ListComPorts();
    for (FoundDevice& printer : ListUsbPrinters()) found.push_back(std::move(printer));
    return found;
  }
};

}  // namespace

std::unique_ptr<DevicePorts> MakeWindowsDevicePorts() { return std::make_unique<WindowsDevicePorts>(); }

}  // namespace corvane::platform
