#include "util/quote.h"

#include <cstdint>
#include <cstdio>

#include "util/utf8.h"

namespace corvane {
namespace {

// The short escape of a character, or null.
const char* Escape(std::uint32_t cp) {
  static constexpr struct {
    char c;
    const char* escape;
  } kEscapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\a', "\\a"}, {'\b', "\\b"}, {'\f', "\\f"},
                  {'\n', "\\n"}, {'\r', "\\r"},  {'\t', "\\t"}, {'\v', "\\v"}};
  for (const auto& e : kEscapes) {
    if (cp == static_cast<unsigned char>(e.c)) return e.escape;
  }
  return nullptr;
}

void AppendHex(std::string& out, const char* format, unsigned v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, format, v);
  out += buf;
}

}  // namespace

bool IsInvisible(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(s, i, cp);
    // The length tells a broken byte from a real U+FFFD in the text, which takes three bytes and
    // is copied unchanged.
    if (n == 1 && cp == kReplacementChar) {
      AppendHex(out, "\\x%02x", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    if (const char* e = Escape(cp)) {
      out += e;
    } else if (cp < 0x20 || cp == 0x7F) {
      AppendHex(out, "\\x%02x", cp);
    } else if (IsInvisible(cp)) {
      // Four digits are enough because IsInvisible accepts nothing above 0xFEFF.
      AppendHex(out, "\\u%04x", cp);
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

}  // namespace corvane
