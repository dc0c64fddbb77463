// Which printer: one the spooler knows by name, a network printer by host and
// port, or one wired to this computer (a serial port, a USB printer with no
// driver). Each kind has its JSON form and its key.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "util/json.h"

namespace corvane::target {

// A printer of the system's spooler (CUPS, the Windows spooler), by name;
// empty: the default printer.
struct SpoolerPrinter {
  std::string name;
  friend bool operator==(const SpoolerPrinter&, const SpoolerPrinter&) = default;
};

// A network printer spoken to over TCP; port 0 means 9100. A name the page
// gave it as well is kept, and shown, but never used to reach it.
struct NetworkPrinter {
  std::string host;
  std::int64_t port = 0;
  std::string name = "";
  friend bool operator==(const NetworkPrinter&, const NetworkPrinter&) = default;
};

// A printer on a serial port: "COM3" on Windows, a device path such as
// "/dev/ttyUSB0" on Linux; 8N1 at baud (one of kSerialBauds).
struct SerialPrinter {
  enum class Flow { kNone, kRtsCts, kXonXoff };
  std::string port;
  std::int64_t baud = 9600;
  Flow flow = Flow::kRtsCts;  // most receipt printers use the hardware lines
  std::string name = "";
  friend bool operator==(const SerialPrinter&, const SerialPrinter&) = default;
};

// A USB printer reached without a driver, by "vvvv:pppp" (vendor and
// product, four lower-case hex digits each) and optionally ":" and its serial
// number.
struct UsbPrinter {
  std::string id;
  std::string name = "";
  friend bool operator==(const UsbPrinter&, const UsbPrinter&) = default;
};

// The baud rates a serial printer may be given: those both systems set.
inline constexpr std::int64_t kSerialBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

class PrintTarget {
 public:
  using Kind = std::variant<SpoolerPrinter, NetworkPrinter, SerialPrinter, UsbPrinter>;

  PrintTarget() = default;                                // the default printer
  PrintTarget(SpoolerPrinter p) : kind_(std::move(p)) {}  // NOLINT: a printer is a target
  PrintTarget(NetworkPrinter p) : kind_(std::move(p)) {}  // NOLINT
  PrintTarget(SerialPrinter p) : kind_(std::move(p)) {}   // NOLINT
  PrintTarget(UsbPrinter p) : kind_(std::move(p)) {}      // NOLINT

  // The printer of that kind this is, or nullptr.
  const SpoolerPrinter* spooler() const { return std::get_if<SpoolerPrinter>(&kind_); }
  const NetworkPrinter* network() const { return std::get_if<NetworkPrinter>(&kind_); }
  const Kind& kind() const { return kind_; }
  friend bool operator==(const PrintTarget&, const PrintTarget&) = default;

 private:
  Kind kind_;
};

// Reads a target from JSON into t: a string names a spooler printer; an
// object is {"name", "host", "port"} for a network printer when host is not
// empty, {"serial", "baud", "flow", "name"} for a serial one (baud 9600 and
// flow "rtscts" when left out; flow "none", "rtscts" or "xonxoff"), {"usb",
// "name"} for a USB one, else a spooler printer (null: the default one). A
// bad baud rate, flow or USB id, two kinds at once, and anything else are
// errors and leave t as it was.
Status ReadTarget(const Json& v, PrintTarget& t);

// Whether v is an object that names a serial port or a USB printer (a
// non-empty "serial" or "usb" string), whether or not the rest reads.
bool NamesWiredPrinter(const Json& v);

// Written as {"name":...,"host":...,"port":...}, all three present, for a
// spooler or network printer; {"name","serial","baud","flow"} and
// {"name","usb"} for the others.
Json TargetToJson(const PrintTarget& t);

// "win:" + lower-cased name, "net:host:port" with port 0 as 9100, "serial:"
// + the port (a path, which begins with "/", as it is; any other name
// lower-cased, without a leading \\.\), or "usb:" + the id.
std::string TargetKey(const PrintTarget& t);

// Where the printer is, as a status names it: the spooler name, host:port
// (NetworkAddress), the serial port or the USB id.
std::string TargetAddress(const PrintTarget& t);

// The address dialled for a network target: host:port, or [host]:port when the
// host holds a ':' (IPv6); port 0 becomes 9100.
std::string NetworkAddress(const std::string& host, std::int64_t port);

}  // namespace corvane::target
