/*
 * Checks how raw pieces become printer bytes, from the JSON parameters down to single pieces, and
 * the fixed drawer job. The piece table holds an input and either the bytes it gives, in
 * hexadecimal, or the exact Spanish error text, so a reworded message fails here. DecodeAll is
 * covered for order and for stopping at the first error, and the JSON reader for what it forgives
 * and what it refuses.
 */
#include "escpos/raw_data.h"

#include <gtest/gtest.h>

#include "testing/hex_bytes.h"

namespace corvane::escpos {
namespace {

TEST(DecodeTest, Pieces) {
  // Positions in the errors count from 0 over the raw data, spaces included: in "1b 4" the lone
  // digit stands at 3. Line breaks inside Base64 are skipped, but a space is not.
  struct Case {
    std::string type, format, data;
    std::string want;  // hex of the bytes, or the error text
    bool ok;
  } cases[] = {
      {"raw", "HEX", "1b 40 0a", "1B 40 0A", true},
      {"", "hex", "1B400A", "1B 40 0A", true},
      {"", "Hex", "  1 b4 0  ", "1B 40", true},  // spaces anywhere, even inside a pair
      {"", "hex", "", "", true},
      {"", "hex", "1b\t40", "hex no válido: carácter 0x09 en la posición 2", false},
      {"", "hex", "1b\n40", "hex no válido: carácter 0x0A en la posición 2", false},
      {"", "hex", "1b 4g", "hex no válido: carácter 0x67 'g' en la posición 4", false},
      {"", "hex", "1b 4", "hex no válido: falta la segunda cifra del par que empieza en la posición 3",
       false},
      {"", "hex", "abc", "hex no válido: falta la segunda cifra del par que empieza en la posición 2", false},
      {"", "Base64", "G0A=", "1B 40", true},
      {"", "BASE64", "G0\r\nA=", "1B 40", true},
      {"", "base64", "G0A", "base64 no válido en el byte 3", false},
      {"", "base64", "G0 A=", "base64 no válido en el byte 2", false},
      {"", "", "Año\n€", "41 A4 6F 0A D5", true},
      {"image", "text", "OK", "4F 4B", true},
      {"", "utf8", "1b 40", "31 62 20 34 30", true},  // anything else is text
      {"", "hex ", "1b", "31 62", true},              // compared whole
  };
  for (const Case& c : cases) {
    Result<std::string> r = Decode(c.type, c.format, c.data);
    // ASSERT ends the test here, before value() or error() is read from the wrong kind of result.
    ASSERT_EQ(r.ok(), c.ok) << c.format << " " << c.data;
    EXPECT_EQ(r.ok() ? testing::ToHex(r.value()) : r.error().message, c.want) << c.format << " " << c.data;
  }
}

TEST(DecodeTest, TypeChangesNothing) {
  for (const char* type : {"", "raw", "image", "pixel", "ñ"}) {
    EXPECT_EQ(Decode(type, "hex", "1b40").value(), testing::Hex("1B 40"));
    EXPECT_EQ(Decode(type, "", "OK").value(), "OK");
  }
}

TEST(DecodeAllTest, FirstFailingPieceEndsIt) {
  EXPECT_EQ(DecodeAll({{"", "hex", "1b 40"}, {"", "", "OK"}}).value(), testing::Hex("1B 40 4F 4B"));
  EXPECT_EQ(DecodeAll({}).value(), "");
  // The third piece is faulty too, yet the message is about data[1], the first to fail.
  Result<std::string> r = DecodeAll({{"", "hex", "1b 40"}, {"", "hex", "abc"}, {"", "base64", "x"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message,
            "data[1]: hex no válido: falta la segunda cifra del par que empieza en la posición 2");
}

TEST(DecodePrintParamsTest, LenientReading) {
  // Member names match in any letter case, null makes an empty piece, and unknown members are
  // passed over.
  Json v = ParseJson(R"({"PRINTER":"Caja","Data":[{"format":"hex","data":"1b"},null,{"DATA":"x","extra":1}],
                         "copies":2,"job":"ticket 7","unknown":true})")
               .value();
  Result<PrintParams> p = DecodePrintParams(v);
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(p->Printer, target::PrintTarget(target::SpoolerPrinter{"Caja"}));
  ASSERT_EQ(p->Data.size(), 3u);
  EXPECT_EQ(p->Data[0].Format, "hex");
  EXPECT_EQ(p->Data[1].Data, "");
  EXPECT_EQ(p->Data[2].Data, "x");
  EXPECT_EQ(p->Copies, 2);
  EXPECT_EQ(p->Job, "ticket 7");

  // Wrong types are refused and not converted: "2" is no number and 1.5 no count.
  const char* bad[] = {R"([1,2])",
                       R"("x")",
                       R"({"data":"1b40"})",
                       R"({"data":[1]})",
                       R"({"data":[{"data":5}]})",
                       R"({"copies":"2"})",
                       R"({"copies":1.5})",
                       R"({"printer":7})"};
  for (const char* text : bad) EXPECT_FALSE(DecodePrintParams(ParseJson(text).value()).ok()) << text;
  EXPECT_TRUE(DecodePrintParams(Json()).ok());
}

TEST(DrawerJobTest, TenBytes) {
  EXPECT_EQ(testing::ToHex(DrawerJob(576)), "1B 40 1B 74 13 1B 70 00 19 FA");
  // The width leaves the ten bytes unchanged; 19 FA are the 25 and 250 of the pulse.
  EXPECT_EQ(testing::ToHex(DrawerJob(0)), "1B 40 1B 74 13 1B 70 00 19 FA");
}

}  // namespace
}  // namespace corvane::escpos
