#include "escpos/cp858.h"

#include <gtest/gtest.h>

#include <set>

#include "testing/hex_bytes.h"
#include "util/utf8.h"

namespace corvane::escpos {
namespace {

TEST(CharMapTest, EveryCharacterOfTheCodePageAndTheLookAlikes) {
  const auto& map = CharMap();
  // The code page's 128, of which three go as ASCII, and six typographic marks.
  EXPECT_EQ(map.size(), 134u);
  std::set<std::uint8_t> bytes;
  for (const auto& [code, byte] : map) {
    EXPECT_GE(code, 0x80u);
    // Code page bytes are 0x80 and above; the look-alikes are ASCII.
    if (byte < 0x80) {
      EXPECT_NE(std::string("=-'\" ").find(static_cast<char>(byte)), std::string::npos)
          << static_cast<std::uint32_t>(code);
    } else {
      EXPECT_TRUE(bytes.insert(byte).second) << "byte " << int{byte} << " twice";
    }
  }
  // Every byte but the box-drawing lines' and the no-break space's.
  EXPECT_EQ(bytes.size(), 125u);
  for (std::uint8_t sent_as_ascii : {0xC4, 0xCD, 0xFF}) EXPECT_EQ(bytes.count(sent_as_ascii), 0u);
}

TEST(CharMapTest, RowsOfTheCodePage) {
  struct Case {
    const char* text;  // characters in printer byte order
    int first_byte;
  } cases[] = {
      {"ÇüéâäàåçêëèïîìÄÅ", 0x80}, {"ÉæÆôöòûùÿÖÜø£Ø×ƒ", 0x90}, {"áíóúñÑªº¿®¬½¼¡«»", 0xA0},
      {"░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐", 0xB0}, {"└┴┬├", 0xC0},              {"┼ãÃ╚╔╩╦╠", 0xC5},
      {"╬¤ðÐÊËÈ€ÍÎÏ┘┌█▄¦Ì▀", 0xCE}, {"ÓßÔÒõÕµþÞÚÛÙýÝ¯´", 0xE0}, {"\u00AD±‗¾¶§÷¸°¨·¹³²■", 0xF0},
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
      {"25°C ±1", testing::Hex("32 35 F8 43 20 F1 31")},
      {"col·lecció", testing::Hex("63 6F 6C FA 6C 65 63 63 69 A2")},  // Catalan's middle dot
      {"\u201CHola\u201D", testing::Hex("22 48 6F 6C 61 22")},
      {"1\u00A0234", testing::Hex("31 20 32 33 34")},  // a no-break space is a space
      {"═─–—‘’", testing::Hex("3D 2D 2D 2D 27 27")},
      {"¢¥§÷│", testing::Hex("BD BE F5 F6 B3")},
      {"‰ﬁ…", testing::Hex("3F 3F 3F")},  // not in the code page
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
