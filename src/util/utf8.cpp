/*
 * Decodes UTF-8 strictly, one character per call, and counts or cuts text by the same walk, so
 * both agree on broken input.
 */
#include "util/utf8.h"

namespace corvane {

std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = byte(0);
  out = kReplacementChar;
  if (c < 0x80) {
    out = c;
    return 1;
  }
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 1;
  }
  // Checked before any further byte is read. Failures return 1, so a walk resumes at the very next
  // byte.
  if (i + n > s.size()) return 1;
  if (byte(1) < lo || byte(1) > hi) return 1;
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 1;
  }
  // Keeps the lead byte's payload: 5, 4 or 3 bits for n of 2, 3 or 4. C3 91 gives 3, then 3 << 6 |
  // 0x11 = 0xD1.
  char32_t v = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (byte(k) & 0x3F);
  out = v;
  return n;
}

std::size_t Utf8Length(std::string_view s) {
  std::size_t count = 0;
  char32_t c;
  for (std::size_t i = 0; i < s.size(); i += DecodeUtf8(s, i, c)) ++count;
  return count;
}

std::string_view Utf8Prefix(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  char32_t c;
  for (; i < s.size() && n > 0; --n) i += DecodeUtf8(s, i, c);
  // A view into s, valid only as long as its bytes are.
  return s.substr(0, i);
}

}  // namespace corvane
