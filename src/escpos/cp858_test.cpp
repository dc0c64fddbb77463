#include "escpos/cp858.h"

#include <gtest/gtest.h>

#include "testing/hex_bytes.h"
#include "util/utf8.h"

namespace corvane::escpos {
namespace {

TEST(CharMapTest, HoldsExactly81Characters) {
  const auto& map = CharMap();
  EXPECT_EQ(map.size(), 81u);
  for (const auto& [code, byte] : map) {
    EXPECT_GE(code, 0x80u);
    // Code page bytes are 0x80 and above; the look-alikes are ASCII.
    if (byte < 0x80) {
      EXPECT_NE(std::string("=-'\"").find(static_cast<char>(byte)), std::string::npos);
    }
  }
}

TEST(CharMapTest, RowsOfTheCodePage) {
  struct Case {
    const char* text;  // characters in printer byte order
    int first_byte;
  } cases[] = {
      {"ÇüéâäàåçêëèïîìÄÅ", 0x80},
      {"ÉæÆôöòûùÿÖÜø£Ø×ƒ", 0x90},
      {"áíóúñÑªº¿®¬½¼¡«»", 0xA0},
      {"ÁÂÀ©", 0xB5},
      {"ãÃ", 0xC6},
      {"ÊËÈ€ÍÎÏ", 0xD2},
      {"ÓßÔÒõÕµ", 0xE0},
      {"ÚÛÙýÝ", 0xE9},
  };
  for (const Case& c : cases) {
    std::string want;
    for (std::size_t i = 0; i < Utf8Length(c.text); ++i) want += static_cast<char>(c.first_byte + i);
    EXPECT_EQ(testing::ToHex(EncodeCP858(c.text)), testing::ToHex(want)) << c.text;
  }
}

TEST(EncodeCP858Test, OneBytePerCharacter) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"Añoo 2€", testing::Hex("41 A4 6F 6F 20 32 D5")},
      {"°C", testing::Hex("3F 43")},  // in code page 858, not in the table
      {"\u201CHola\u201D", testing::Hex("22 48 6F 6C 61 22")},
      {"\u00A0", testing::Hex("3F")},  // no-break space
      {"═─–—‘’", testing::Hex("3D 2D 2D 2D 27 27")},
      {"¢¥§±│", testing::Hex("3F 3F 3F 3F 3F")},
      {"línea\n\x1B", testing::Hex("6C A1 6E 65 61 0A 1B")},  // control characters pass
      {"", ""},
      {"\xFF", testing::Hex("3F")},  // not UTF-8
      {"\xC3", testing::Hex("3F")},  // cut short
      {"\xC3\xB1\xC3", testing::Hex("A4 3F")},
      {"\xE2\x82", testing::Hex("3F 3F")},         // two bytes of a cut euro sign
      {"\xC0\x80", testing::Hex("3F 3F")},         // overlong
      {"\xED\xA0\x80", testing::Hex("3F 3F 3F")},  // surrogate
      {"😀", testing::Hex("3F")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::ToHex(EncodeCP858(c.text)), testing::ToHex(c.want)) << c.text;
  std::string ascii;
  for (int i = 0; i < 0x80; ++i) ascii += static_cast<char>(i);
  EXPECT_EQ(EncodeCP858(ascii), ascii);
}

}  // namespace
}  // namespace corvane::escpos
