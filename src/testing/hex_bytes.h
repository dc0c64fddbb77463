// Byte strings for tests, written as hexadecimal.
#pragma once

#include <string>
#include <string_view>

#include "util/hex.h"

namespace corvane::testing {

// "1B 40 0a" → the bytes 1B 40 0A; spaces are ignored.
inline std::string Hex(std::string_view text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    if (high < 0) {
      high = HexDigitValue(c);
    } else {
      out += static_cast<char>((high << 4) | HexDigitValue(c));
      high = -1;
    }
  }
  return out;
}

// The bytes as spaced upper-case hexadecimal, for readable failures.
inline std::string ToHex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += HexByteUpper(c);
  }
  return out;
}

}  // namespace corvane::testing
