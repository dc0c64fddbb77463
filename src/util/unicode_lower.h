// Lower-casing by Unicode's simple case mappings, for case-blind keys and names.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Unicode lower-case mapping of every character of UTF-8 text; bytes that are
// not valid UTF-8 are kept as they are. The table is made by
// scripts/unicode-lower-table.
std::string UnicodeLower(std::string_view text);

}  // namespace corvane
