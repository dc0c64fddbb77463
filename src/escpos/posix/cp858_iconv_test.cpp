// The printer encoding against the C library's own table of code page 858.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>

#include "escpos/cp858.h"

namespace corvane::escpos {
namespace {

// What byte b stands for in code page 858, as iconv reads it.
std::optional<char32_t> Decode858(iconv_t cd, std::uint8_t b) {
  char in = static_cast<char>(b);
  unsigned char out[4] = {};
  char* ip = &in;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = 1, ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != 0) return std::nullopt;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// c (below U+10000) in UTF-8.
std::string Utf8(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) return {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
  return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

TEST(CodePage858Test, EveryCharacterOfTheCodePageIsSentAsItsOwnByte) {
  iconv_t cd = iconv_open("UTF-32LE", "IBM858");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::optional<char32_t> c = Decode858(cd, static_cast<std::uint8_t>(b));
    ASSERT_TRUE(c.has_value()) << b;
    const std::string utf8 = Utf8(*c);
    // The box-drawing lines and the no-break space go as ASCII look-alikes.
    const char* want = *c == 0x2500 ? "-" : *c == 0x2550 ? "=" : *c == 0x00A0 ? " " : nullptr;
    const std::string sent = EncodeCP858(utf8);
    if (want != nullptr) {
      EXPECT_EQ(sent, want) << std::hex << b;
    } else {
      EXPECT_EQ(sent, std::string(1, static_cast<char>(b))) << std::hex << b;
    }
  }
  iconv_close(cd);
}

}  // namespace
}  // namespace corvane::escpos
