#include "target/print_target.h"

#include <gtest/gtest.h>

namespace corvane::target {
namespace {

struct ReadCase {
  const char* json;
  PrintTarget before;
  bool ok;
  PrintTarget want;  // the target after reading (unchanged on error)
  const char* key;
};

TEST(ReadTarget, JsonForms) {
  const PrintTarget kept = NetworkPrinter{"h", 7, "old"};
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
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.json);
    Result<Json> v = ParseJson(c.json);
    ASSERT_TRUE(v.ok());
    PrintTarget t = c.before;
    Status s = ReadTarget(v.value(), t);
    EXPECT_EQ(s.ok(), c.ok) << s.message();
    if (!c.ok) {
      EXPECT_FALSE(s.message().empty());
    }
    EXPECT_EQ(t, c.want);
    if (c.key != nullptr) {
      EXPECT_EQ(TargetKey(t), c.key);
    }
  }
}

TEST(TargetKey, LowerCasesSpoolerNames) {
  EXPECT_EQ(TargetKey(SpoolerPrinter{"COCINA ÑANDÚ"}), "win:cocina ñandú");
  EXPECT_EQ(TargetKey(SpoolerPrinter{"cocina ñandú"}), TargetKey(SpoolerPrinter{"Cocina Ñandú"}));
}

TEST(TargetKey, HostKeepsItsCaseAndIgnoresTheName) {
  EXPECT_EQ(TargetKey(NetworkPrinter{"Caja.LOCAL", 0, "Caja"}), "net:Caja.LOCAL:9100");
  EXPECT_EQ(TargetKey(NetworkPrinter{"10.0.0.9", 9100}), TargetKey(NetworkPrinter{"10.0.0.9", 0}));
  // The empty name and the default printer's own name are two keys.
  EXPECT_NE(TargetKey(PrintTarget{}), TargetKey(SpoolerPrinter{"Caja"}));
}

TEST(TargetToJson, AllThreeKeysInOrder) {
  EXPECT_EQ(DumpCompact(TargetToJson(PrintTarget{})), R"({"name":"","host":"","port":0})");
  EXPECT_EQ(DumpCompact(TargetToJson(SpoolerPrinter{"Caja"})), R"({"name":"Caja","host":"","port":0})");
  EXPECT_EQ(DumpCompact(TargetToJson(NetworkPrinter{"h", 9101, "Caja"})),
            R"({"name":"Caja","host":"h","port":9101})");
}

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
