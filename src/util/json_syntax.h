// Checking that text is JSON without building anything from it.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

// Whether text is exactly one well-formed JSON value, white space around it
// allowed, a UTF-8 byte order mark first and anything after a NUL that
// follows the value ignored: the library's reader accepts
// the same texts (UTF-8 checked, a surrogate escape paired, a number that
// overflows a double refused). It allocates nothing but one bit a level of
// nesting, however long the strings are, and takes time in proportion to
// the text.
bool IsWellFormedJson(std::string_view text);

// The end of the well-formed JSON value that starts at text[pos] (no white
// space first), whatever follows it, or npos when there is none. A number
// or word must end where a token does: "12 x" gives "12", "12x" nothing.
std::size_t ScanFirstJsonValue(std::string_view text, std::size_t pos);

}  // namespace corvane
