/*
 * Lower-cases UTF-8 text by decoding each character, looking it up in a table of runs and encoding
 * the result again. Bytes that do not decode skip the lookup. The output can be shorter than the
 * input, since İ takes two bytes and i one.
 */
#include "util/unicode_lower.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "util/utf8.h"

namespace corvane {
namespace {

// Maps first, first + step and so on up to last by adding delta. With first 0x100, step 2 and
// delta 1, 0x100 becomes 0x101 and 0x101 stays.
struct LowerRun {
  std::uint32_t first, last;
  std::int32_t delta;
  std::uint32_t step;
};

constexpr LowerRun kLowerRuns[] = {
#include "util/unicode_lower_table.inc"
};

std::uint32_t LowerRune(std::uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // Finds the last run that starts at or before c, which needs the table sorted by first and its
  // runs not overlapping.
  auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), c,
                             [](std::uint32_t v, const LowerRun& r) { return v < r.first; });
  if (it == std::begin(kLowerRuns)) return c;
  const LowerRun& r = *(it - 1);
  if (c > r.last || (c - r.first) % r.step != 0) return c;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(c) + r.delta);
}

// For example ñ, 0xF1, becomes C3 B1: 0xF1 >> 6 is 3 and the low six bits are 0x31.
void AppendRune(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string UnicodeLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(text, i, c);
    if (n == 1 && c == kReplacementChar) {  // not UTF-8: kept as it is
      out += text[i++];
      continue;
    }
    AppendRune(out, LowerRune(c));
    i += n;
  }
  return out;
}

}  // namespace corvane
