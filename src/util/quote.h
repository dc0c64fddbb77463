// Strings written into error texts between double quotes.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Returns s between double quotes with backslash escapes for quotes,
// backslashes, control and invisible formatting characters (\n, \t, \xHH,
// \uHHHH) and bytes that are not UTF-8 (\xHH); other characters stay as they are.
std::string Quote(std::string_view s);

// Returns true for characters that print nothing visible yet change how text
// reads: C1 controls (NEL among them), the soft hyphen, zero-width marks, the
// line and paragraph separators, bidirectional overrides and the byte order mark.
bool IsInvisible(char32_t cp);

}  // namespace corvane
