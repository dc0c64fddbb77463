// Byte strings for tests, written as hexadecimal.
#pragma once

#include <string>
#include <string_view>

namespace corvane::escpos {

// "1B 40 0a" → the bytes 1B 40 0A; spaces are ignored.
inline std::string Hex(std::string_view text) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    if (high < 0) {
      high = digit(c);
    } else {
      out += static_cast<char>((high << 4) | digit(c));
      high = -1;
    }
  }
  return out;
}

// The bytes as spaced upper-case hexadecimal, for readable failures.
inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace corvane::escpos
