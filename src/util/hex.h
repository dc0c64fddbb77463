// Hexadecimal text.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// Two lower-case digits per byte, high nibble first.
std::string HexEncode(const std::uint8_t* data, std::size_t size);

// One byte as two upper-case digits, high nibble first ("0A"), as people read
// bytes in messages.
std::string HexByteUpper(unsigned char byte);

// The low `digits` nibbles of value as lower-case digits, high nibble first
// (HexDigits(0x1b, 2) == "1b", HexDigits(0x2028, 4) == "2028").
std::string HexDigits(std::uint32_t value, int digits);

// The value of one hexadecimal digit of either case, or -1 for any other character.
int HexDigitValue(char c);

}  // namespace corvane
