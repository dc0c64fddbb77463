#include "escpos/cp858.h"

#include <iterator>

#include "util/utf8.h"

namespace corvane::escpos {
namespace {

// Code page 858: what bytes 0x80 to 0xFF stand for, in byte order.
constexpr char32_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Characters sent as a plain ASCII look-alike: typographic marks that web
// text is full of, and the two box-drawing lines, which tickets were laid out
// with before the code page's own were used. A no-break space is a space.
constexpr struct {
  char32_t code;
  char byte;
} kLookAlikes[] = {
    {0x2550, '='},   // ═
    {0x2500, '-'},   // ─
    {0x2013, '-'},   // –
    {0x2014, '-'},   // —
    {0x2018, '\''},  // ‘
    {0x2019, '\''},  // ’
    {0x201C, '"'},   // “
    {0x201D, '"'},   // ”
    {0x00A0, ' '},   // no-break space
};

}  // namespace

const std::unordered_map<char32_t, std::uint8_t>& CharMap() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, std::uint8_t>();
    for (std::size_t i = 0; i < std::size(kUpperHalf); ++i)
      (*m)[kUpperHalf[i]] = static_cast<std::uint8_t>(0x80 + i);
    for (const auto& a : kLookAlikes) (*m)[a.code] = static_cast<std::uint8_t>(a.byte);
    return m;
  }();
  return *map;
}

char32_t CP858Char(std::uint8_t byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80]; }

std::uint8_t CP858Byte(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  const auto& map = CharMap();
  auto it = map.find(c);
  return it == map.end() ? '?' : it->second;
}

void AppendCP858(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // most text is ASCII
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t c;
    i += DecodeUtf8(text, i, c);
    out += static_cast<char>(CP858Byte(c));
  }
}

std::string EncodeCP858(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendCP858(text, out);
  return out;
}

}  // namespace corvane::escpos
