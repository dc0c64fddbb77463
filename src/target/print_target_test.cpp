/*
 * Checks how a print target is read from JSON, written back, and turned into a key and an address.
 * The reading test is a table: ReadTarget runs on a copy of a row's starting target, and the
 * outcome, the target and, on success, the key are compared. The other tests pin exact texts:
 * keys, JSON, error messages and addresses. No printer is touched.
 */
#include "target/print_target.h"

#include <gtest/gtest.h>

namespace corvane::target {
namespace {

// One row of the table. Rows that must fail repeat before in want and have no key, so one
// comparison of the target serves both outcomes.
struct ReadCase {
  const char* json;
  PrintTarget before;
  bool ok;
  PrintTarget want;  // the target after reading (unchanged on error)
  const char* key;
};

TEST(ReadTarget, JsonForms) {
  // Host, port and name all differ from their defaults, so a failed read that cleared part of the
  // target would show.
  const PrintTarget kept = NetworkPrinter{"h", 7, "old"};
  // In a raw literal the JSON \\\\.\\COM12 stands for \\.\COM12; the target keeps that prefix and
  // the key drops it. USB hex digits are lower-cased on reading, but the serial number after them
  // keeps its case (X5a1). A port must be written as an integer that fits 64 bits, so 1e3 and
  // 9223372036854775808, one too many, are refused, while -5 is kept.
  const ReadCase cases[] = {
      {R"("Ticket Caja")", {}, true, SpoolerPrinter{"Ticket Caja"}, "win:ticket caja"},
      {R"("TICKET CAJA")", {}, true, SpoolerPrinter{"TICKET CAJA"}, "win:ticket caja"},
      // A string names a spooler printer, whatever the target was.
      {R"("Cocina")", kept, true, SpoolerPrinter{"Cocina"}, "win:cocina"},
      {R"({"host":"192.168.1.50"})", {}, true, NetworkPrinter{"192.168.1.50", 0}, "net:192.168.1.50:9100"},
      {R"({"host":"fe80::1","port":515})", {}, true, NetworkPrinter{"fe80::1", 515}, "net:fe80::1:515"},
      {R"({"name":"Caja","host":"h"})", {}, true, NetworkPrinter{"h", 0, "Caja"}, "net:h:9100"},
      {R"({"HOST":"Printer.Lan","Port":9101})",
       {},
       true,
       NetworkPrinter{"Printer.Lan", 9101},
       "net:Printer.Lan:9101"},
      {R"({"host":"h","port":-5})", {}, true, NetworkPrinter{"h", -5}, "net:h:-5"},
      {R"({"name":"a","extra":[1,2]})", {}, true, SpoolerPrinter{"a"}, "win:a"},
      // An object replaces the whole record; a port without a host is not used.
      {R"({"port":5})", kept, true, {}, "win:"},
      {R"({})", {}, true, {}, "win:"},
      {R"("")", {}, true, {}, "win:"},
      {R"(null)", {}, true, {}, "win:"},
      {R"({"name":null,"host":null})", {}, true, {}, "win:"},
      // Anything else is an error and leaves the target as it was.
      {R"(5)", kept, false, kept, nullptr},
      {R"([])", kept, false, kept, nullptr},
      {R"(true)", kept, false, kept, nullptr},
      {R"({"name":5})", kept, false, kept, nullptr},
      {R"({"host":"h","port":"9100"})", kept, false, kept, nullptr},
      {R"({"host":"h","port":9100.5})", kept, false, kept, nullptr},
      {R"({"host":"h","port":1e3})", kept, false, kept, nullptr},
      {R"({"host":"h","port":9223372036854775808})", kept, false, kept, nullptr},
      // Wired printers: a serial port with its line, a USB printer by its ids.
      {R"({"serial":"COM3"})", {}, true, SerialPrinter{"COM3"}, "serial:com3"},
      {R"({"Serial":"com3","baud":115200,"flow":"xonxoff","name":"Cocina"})",
       {},
       true,
       SerialPrinter{"com3", 115200, SerialPrinter::Flow::kXonXoff, "Cocina"},
       "serial:com3"},
      {R"({"serial":"\\\\.\\COM12"})", {}, true, SerialPrinter{"\\\\.\\COM12"}, "serial:com12"},
      {R"({"serial":"/dev/ttyUSB0","flow":"none"})",
       {},
       true,
       SerialPrinter{"/dev/ttyUSB0", 9600, SerialPrinter::Flow::kNone},
       "serial:/dev/ttyUSB0"},
      {R"({"serial":"/dev/ttyUSB0","flow":"rtscts","baud":null})",
       {},
       true,
       SerialPrinter{"/dev/ttyUSB0"},
       "serial:/dev/ttyUSB0"},
      {R"({"usb":"04B8:0E15"})", {}, true, UsbPrinter{"04b8:0e15"}, "usb:04b8:0e15"},
      {R"({"usb":"04b8:0e15:X5a1","name":"Caja"})",
       {},
       true,
       UsbPrinter{"04b8:0e15:X5a1", "Caja"},
       "usb:04b8:0e15:X5a1"},
      {R"({"serial":"","usb":"","host":"h"})", {}, true, NetworkPrinter{"h", 0}, "net:h:9100"},
      {R"({"serial":"COM3","baud":12345})", kept, false, kept, nullptr},
      {R"({"serial":"COM3","baud":0})", kept, false, kept, nullptr},
      {R"({"serial":"COM3","baud":"9600"})", kept, false, kept, nullptr},
      {R"({"serial":"COM3","flow":"hardware"})", kept, false, kept, nullptr},
      {R"({"serial":"COM3","host":"h"})", kept, false, kept, nullptr},
      {R"({"serial":"COM3","usb":"04b8:0e15"})", kept, false, kept, nullptr},
      {R"({"usb":"04b8"})", kept, false, kept, nullptr},
      {R"({"usb":"04b8:0e1g"})", kept, false, kept, nullptr},
      {R"({"usb":"04b8:0e15:"})", kept, false, kept, nullptr},
      {R"({"usb":"04b8-0e15"})", kept, false, kept, nullptr},
      {R"({"usb":5})", kept, false, kept, nullptr},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.json);
    Result<Json> v = ParseJson(c.json);
    // JSON that does not parse is a mistake in the table; ASSERT ends the test because value()
    // below needs a parsed result.
    ASSERT_TRUE(v.ok());
    PrintTarget t = c.before;
    Status s = ReadTarget(v.value(), t);
    EXPECT_EQ(s.ok(), c.ok) << s.message();
    if (!c.ok) {
      EXPECT_FALSE(s.message().empty());
    }
    // Compares the names too, which the keys of network, serial and USB printers leave out.
    EXPECT_EQ(t, c.want);
    if (c.key != nullptr) {
      EXPECT_EQ(TargetKey(t), c.key);
    }
  }
}

// Ñ and Ú take two bytes each in UTF-8, so lower-casing the ASCII letters alone would give one
// printer two keys.
TEST(TargetKey, LowerCasesSpoolerNames) {
  EXPECT_EQ(TargetKey(SpoolerPrinter{"COCINA ÑANDÚ"}), "win:cocina ñandú");
  EXPECT_EQ(TargetKey(SpoolerPrinter{"cocina ñandú"}), TargetKey(SpoolerPrinter{"Cocina Ñandú"}));
}

// Port 0 and port 9100 must share a key, since both mean the same port; otherwise one printer
// would count as two.
TEST(TargetKey, HostKeepsItsCaseAndIgnoresTheName) {
  EXPECT_EQ(TargetKey(NetworkPrinter{"Caja.LOCAL", 0, "Caja"}), "net:Caja.LOCAL:9100");
  EXPECT_EQ(TargetKey(NetworkPrinter{"10.0.0.9", 9100}), TargetKey(NetworkPrinter{"10.0.0.9", 0}));
  // The empty name and the default printer's own name are two keys.
  EXPECT_NE(TargetKey(PrintTarget{}), TargetKey(SpoolerPrinter{"Caja"}));
}

// Compares the written text, so the order of the keys counts. Port 0 is written as it is, not as
// the 9100 it means.
TEST(TargetToJson, AllThreeKeysInOrder) {
  EXPECT_EQ(DumpCompact(TargetToJson(PrintTarget{})), R"({"name":"","host":"","port":0})");
  EXPECT_EQ(DumpCompact(TargetToJson(SpoolerPrinter{"Caja"})), R"({"name":"Caja","host":"","port":0})");
  EXPECT_EQ(DumpCompact(TargetToJson(NetworkPrinter{"h", 9101, "Caja"})),
            R"({"name":"Caja","host":"h","port":9101})");
}

// The whole message is compared, so a change to the accepted baud rates, flow names or USB form
// needs its wording changed here too.
TEST(ReadTarget, WiredPrinterErrorsSayWhatIsAccepted) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"serial":"COM3","baud":12345})",
       "velocidad de puerto serie no admitida: 12345 baudios (se admiten 1200, 2400, 4800, 9600, 19200, "
       "38400, 57600, 115200, 230400)"},
      {R"({"serial":"COM3","flow":"hw"})",
       "control de flujo desconocido: hw (se admiten none, rtscts y xonxoff)"},
      {R"({"usb":"epson"})",
       "impresora USB no válida: epson (se espera fabricante:producto en hexadecimal, como 04b8:0202, y "
       "quizá :número de serie)"},
      {R"({"host":"h","usb":"04b8:0202"})",
       "printTarget: host, serial y usb no se combinan: se indica uno de ellos"},
  };
  for (const auto& c : cases) {
    PrintTarget t;
    EXPECT_EQ(ReadTarget(ParseJson(c.json).value(), t).message(), c.error);
  }
}

// Equality covers values left at their defaults: /dev/ttyS0 must come back with baud 9600,
// hardware flow control and an empty name.
TEST(TargetToJson, WiredPrintersReadBackAsThemselves) {
  const PrintTarget targets[] = {
      SerialPrinter{"COM3", 19200, SerialPrinter::Flow::kNone, "Cocina"},
      SerialPrinter{"/dev/ttyACM0", 9600, SerialPrinter::Flow::kXonXoff},
      SerialPrinter{"/dev/ttyS0"},
      UsbPrinter{"04b8:0202", "Caja"},
  };
  for (const PrintTarget& t : targets) {
    PrintTarget back;
    ASSERT_TRUE(ReadTarget(TargetToJson(t), back).ok()) << DumpCompact(TargetToJson(t));
    EXPECT_EQ(back, t);
  }
  // Indexes 0 and 3 are the COM3 and USB entries above, so new targets belong at the array's end.
  EXPECT_EQ(DumpCompact(TargetToJson(targets[0])),
            R"({"name":"Cocina","serial":"COM3","baud":19200,"flow":"none"})");
  EXPECT_EQ(DumpCompact(TargetToJson(targets[3])), R"({"name":"Caja","usb":"04b8:0202"})");
}

// The network, serial and USB printers carry a name to show that the address ignores it.
TEST(TargetAddress, WhereEachKindIs) {
  EXPECT_EQ(TargetAddress(SpoolerPrinter{"Caja"}), "Caja");
  EXPECT_EQ(TargetAddress(NetworkPrinter{"fe80::1", 0, "Barra"}), "[fe80::1]:9100");
  EXPECT_EQ(TargetAddress(SerialPrinter{"COM3", 9600, SerialPrinter::Flow::kNone, "Cocina"}), "COM3");
  EXPECT_EQ(TargetAddress(UsbPrinter{"04b8:0202:X1", "Caja"}), "04b8:0202:X1");
}

// The range of the port is not checked: -1 and 70000 come out as given. Without brackets,
// fe80::1:515 would itself read as an IPv6 address, with the port lost in it.
TEST(NetworkAddress, BracketsIpv6AndDefaultsThePort) {
  struct Case {
    const char* host;
    std::int64_t port;
    const char* want;
  } cases[] = {
      {"192.168.1.50", 0, "192.168.1.50:9100"},
      {"printer.local", 9101, "printer.local:9101"},
      {"fe80::1", 515, "[fe80::1]:515"},
      {"::1", 0, "[::1]:9100"},
      {"h", -1, "h:-1"},
      {"h", 70000, "h:70000"},
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkAddress(c.host, c.port), c.want);
}

}  // namespace
}  // namespace corvane::target
