// Reading UTF-8 one character at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

// Decodes the character starting at s[i] into cp and returns its length in
// bytes, or 0 when the bytes there are not well-formed UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view s, std::size_t i, std::uint32_t& cp);

}  // namespace corvane
