// Printer text: every character one byte of code page 858.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane::escpos {

// The characters above U+007F that print as something other than "?", with
// their printer byte: every character of code page 858, but for the two
// box-drawing lines and the no-break space, which go as an ASCII look-alike
// as six typographic marks do. Built once, on first use; read-only.
const std::unordered_map<char32_t, std::uint8_t>& CharMap();

// UTF-8 text as printer bytes: U+0000..U+007F as their own byte, others through
// CharMap or "?"; a byte outside any valid UTF-8 sequence also prints "?". One
// character always gives exactly one byte. Nothing is added.
std::string EncodeCP858(std::string_view text);
// The same, appended to out.
void AppendCP858(std::string_view text, std::string& out);

// The printer byte of one character.
std::uint8_t CP858Byte(char32_t c);

// The character a printer byte prints: the byte itself below 0x80.
char32_t CP858Char(std::uint8_t byte);

}  // namespace corvane::escpos
