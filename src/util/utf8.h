// Walking UTF-8 text one character at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

// The replacement character: what a byte outside any valid sequence stands for.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character that starts at s[i] (REQUIRES: i < s.size()) into out
// and returns its length in bytes. A byte that does not start a valid, shortest
// sequence (overlong forms, surrogates and values above U+10FFFF are invalid)
// counts as one character U+FFFD of length 1.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& out);

// The number of characters of s, counted as DecodeUtf8 walks it.
std::size_t Utf8Length(std::string_view s);

// The first n characters of s (all of s when it has fewer).
std::string_view Utf8Prefix(std::string_view s, std::size_t n);

}  // namespace corvane
