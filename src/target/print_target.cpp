/*
 * Turns a JSON printer description into one of four kinds of PrintTarget (spooler, network, serial
 * or USB) and back, and derives a key and an address from it. ReadTarget picks the kind by which
 * of host, serial and usb is filled, and the helpers above it check what the serial and USB kinds
 * need. TargetToJson, TargetKey and TargetAddress each visit the kind, so a new kind needs a
 * branch in all three. Nothing here keeps state between calls.
 */
#include "target/print_target.h"

#include <cctype>

#include "util/overload.h"
#include "util/unicode_lower.h"

namespace corvane::target {

namespace {

Status ReadBaud(std::int64_t baud) {
  for (std::int64_t b : kSerialBauds)
    if (b == baud) return Status::Ok();
  std::string list;
  for (std::int64_t b : kSerialBauds) list += (list.empty() ? "" : ", ") + std::to_string(b);
  return MakeError("velocidad de puerto serie no admitida: " + std::to_string(baud) +
                   " baudios (se admiten " + list + ")");
}

// Read in both directions: ReadFlow goes from text to value, TargetToJson from value to text. A
// value without a row would be written with no "flow" field.
constexpr std::pair<const char*, SerialPrinter::Flow> kFlows[] = {
    {"none", SerialPrinter::Flow::kNone},
    {"rtscts", SerialPrinter::Flow::kRtsCts},
    {"xonxoff", SerialPrinter::Flow::kXonXoff},
};

// Empty text leaves flow as the caller set it, which is how ReadTarget's kRtsCts stands as the
// default. Matching is case-sensitive.
Status ReadFlow(const std::string& text, SerialPrinter::Flow& flow) {
  if (text.empty()) return Status::Ok();
  for (const auto& [name, value] : kFlows) {
    if (text == name) {
      flow = value;
      return Status::Ok();
    }
  }
  return MakeError("control de flujo desconocido: " + text + " (se admiten none, rtscts y xonxoff)");
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "vvvv:pppp" or "vvvv:pppp:serial", its hex digits lower-cased into id.
Status ReadUsbId(const std::string& text, std::string& id) {
  // The size test comes first so that text[4] exists. Nine characters are 4 + 1 + 4; a serial part
  // needs at least one character after its colon, so "04b8:0202:" (ten) is refused.
  bool ok = text.size() >= 9 && text[4] == ':' && (text.size() == 9 || (text[9] == ':' && text.size() > 10));
  for (std::size_t i = 0; ok && i < 9; ++i) ok = i == 4 || IsHex(text[i]);
  if (!ok) {
    return MakeError(
        "impresora USB no válida: " + text +
        " (se espera fabricante:producto en hexadecimal, como 04b8:0202, y quizá :número de serie)");
  }
  id = text;
  // Only the first nine characters are lowered; the serial number keeps its case: "04B8:0202:Ab1"
  // becomes "04b8:0202:Ab1".
  for (std::size_t i = 0; i < 9; ++i)
    id[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(id[i])));
  return Status::Ok();
}

}  // namespace

// t is assigned only once all checks have passed, so on an error it keeps its former value.
Status ReadTarget(const Json& v, PrintTarget& t) {
  if (v.is_string()) {
    t = SpoolerPrinter{v.get<std::string>()};
    return Status::Ok();
  }
  std::string name, host, serial, flow, usb;
  // Port 0 stands for the default and stays 0 in the target; NetworkAddress and TargetKey turn it
  // into 9100.
  std::int64_t port = 0, baud = 9600;
  ObjectDecoder d(v, "printTarget");
  d.String("name", name);
  d.String("host", host);
  d.Int("port", port);
  d.String("serial", serial);
  d.Int("baud", baud);
  d.String("flow", flow);
  d.String("usb", usb);
  if (!d.status().ok()) return d.status();
  if (int(!host.empty()) + int(!serial.empty()) + int(!usb.empty()) > 1)
    return MakeError("printTarget: host, serial y usb no se combinan: se indica uno de ellos");
  if (!serial.empty()) {
    SerialPrinter p{serial, baud, SerialPrinter::Flow::kRtsCts, name};
    if (Status s = ReadBaud(baud); !s.ok()) return s;
    if (Status s = ReadFlow(flow, p.flow); !s.ok()) return s;
    t = std::move(p);
  } else if (!usb.empty()) {
    UsbPrinter p{"", name};
    if (Status s = ReadUsbId(usb, p.id); !s.ok()) return s;
    t = std::move(p);
  } else if (host.empty()) {
    t = SpoolerPrinter{name};
  } else {
    t = NetworkPrinter{host, port, name};
  }
  return Status::Ok();
}

// Tells only that a field is filled, not that it is valid: {"usb":"x"} gives true, though
// ReadTarget refuses it.
bool NamesWiredPrinter(const Json& v) {
  if (!v.is_object()) return false;
  std::string serial, usb;
  ObjectDecoder d(v, "printTarget");
  d.String("serial", serial);
  d.String("usb", usb);
  return !serial.empty() || !usb.empty();
}

Json TargetToJson(const PrintTarget& t) {
  Json j = Json::object();
  std::visit(Overload{[&j](const SpoolerPrinter& p) {
                        // With host empty and no serial or usb, ReadTarget makes this a spooler
                        // printer again.
                        j["name"] = p.name;
                        j["host"] = "";
                        j["port"] = 0;
                      },
                      [&j](const NetworkPrinter& p) {
                        j["name"] = p.name;
                        j["host"] = p.host;
                        j["port"] = p.port;
                      },
                      [&j](const SerialPrinter& p) {
                        j["name"] = p.name;
                        j["serial"] = p.port;
                        j["baud"] = p.baud;
                        for (const auto& [text, value] : kFlows)
                          if (value == p.flow) j["flow"] = text;
                      },
                      [&j](const UsbPrinter& p) {
                        j["name"] = p.name;
                        j["usb"] = p.id;
                      }},
             t.kind());
  return j;
}

std::string NetworkAddress(const std::string& host, std::int64_t port) {
  const std::string p = std::to_string(port == 0 ? 9100 : port);
  // A colon in the host means an IPv6 literal, bracketed to set its own colons apart from the
  // port's: "a::b" with port 0 gives "[a::b]:9100".
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + p;
  return host + ":" + p;
}

// The prefix keeps kinds apart when their texts coincide. Except for spooler printers the name is
// left out, so renaming a target keeps its key.
std::string TargetKey(const PrintTarget& t) {
  return std::visit(Overload{[](const SpoolerPrinter& p) { return "win:" + UnicodeLower(p.name); },
                             [](const NetworkPrinter& p) {
                               return "net:" + p.host + ":" + std::to_string(p.port == 0 ? 9100 : p.port);
                             },
                             [](const SerialPrinter& p) {
                               // COM3, com3 and \\.\COM3 are one port; a path is as the file
                               // system spells it.
                               if (p.port.starts_with('/')) return "serial:" + p.port;
                               const std::string_view device = "\\\\.\\";
                               const bool named = p.port.starts_with(device);
                               return "serial:" + UnicodeLower(named ? p.port.substr(device.size()) : p.port);
                             },
                             [](const UsbPrinter& p) { return "usb:" + p.id; }},
                    t.kind());
}

// Unlike in TargetKey, a serial port stays as it was written, prefix and case included.
std::string TargetAddress(const PrintTarget& t) {
  return std::visit(
      Overload{[](const SpoolerPrinter& p) { return p.name; },
               [](const NetworkPrinter& p) { return NetworkAddress(p.host, p.port); },
               [](const SerialPrinter& p) { return p.port; }, [](const UsbPrinter& p) { return p.id; }},
      t.kind());
}

}  // namespace corvane::target
