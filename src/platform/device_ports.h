// Printers wired to this computer with no driver between: serial ports (COM3,
// /dev/ttyUSB0) and USB printer-class devices, each reached as a ByteLink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_link.h"
#include "util/result.h"

namespace corvane::platform {

// How a serial line is set: 8 data bits, no parity, one stop bit, always.
struct SerialSettings {
  enum class Flow { kNone, kRtsCts, kXonXoff };
  std::int64_t baud = 9600;
  Flow flow = Flow::kRtsCts;
};

// A device found on this computer, in the form a page gives it back.
struct FoundDevice {
  enum class Kind { kSerial, kUsb };
  Kind kind = Kind::kSerial;
  std::string id;           // the port ("COM3", "/dev/ttyUSB0") or "vvvv:pppp[:serial]"
  std::string description;  // what a person reads to tell it from others
};

// The text of a USB printer's id: vendor and product as four lower-case hex
// digits each, then ":" and the device's serial number when it has one.
std::string UsbId(const std::string& vendor, const std::string& product, const std::string& serial);

// Whether the device found answers to the id a page wanted: the same id, or
// any serial number of the model when wanted names none.
bool UsbIdMatches(const std::string& wanted, const std::string& found);

// Errors are Spanish sentences a cashier can act on; see each system's
// implementation for the texts. Implementations may be called from several
// threads at once; one device is opened by one caller at a time (the printer
// layer sees to it).
class DevicePorts {
 public:
  virtual ~DevicePorts() = default;
  // Opens a serial port and sets its line. Errors: "puerto serie no
  // encontrado: <port>", "puerto serie ocupado o sin permiso: <port>", "no es
  // un puerto serie: <port>", "velocidad no admitida por <port>: <baud>".
  virtual Result<std::unique_ptr<ByteLink>> OpenSerial(const std::string& port,
                                                       const SerialSettings& settings) = 0;
  // Opens the first USB printer that answers to id (UsbIdMatches). Errors: "impresora USB no encontrada:
  // <id>", "impresora USB ocupada o sin permiso: <id>".
  virtual Result<std::unique_ptr<ByteLink>> OpenUsb(const std::string& id) = 0;
  // The serial ports and USB printers present, serial ports first, each kind
  // in the system's order.
  virtual std::vector<FoundDevice> List() = 0;
};

}  // namespace corvane::platform
