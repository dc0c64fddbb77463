#include "security/glob.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace corvane::security {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Splits UTF-8 text into code points; each byte of an invalid sequence counts
// as one U+FFFD, so any byte string can be matched.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      len = 1, cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    }
    bool valid = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; valid && k < len; ++k) {
      const auto b = static_cast<std::uint8_t>(s[i + static_cast<std::size_t>(k)]);
      valid = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (valid) {
      out += cp;
      i += static_cast<std::size_t>(len);
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

}  // namespace

bool Glob::Token::Accepts(char32_t c) const {
  switch (kind) {
    case kLiteral:
      return c == ch;
    case kAnyOne:
    case kStar:
      return c != '/';
    case kClass: {
      bool in = false;
      for (const Range& r : ranges) in = in || (r.lo <= c && c <= r.hi);
      return in != negated;
    }
  }
  return false;
}

std::optional<Glob> Glob::Compile(std::string_view pattern) {
  const std::u32string p = CodePoints(pattern);
  const std::size_t n = p.size();
  Glob g;
  std::size_t i = 0;
  // Reads one class item at p[i], escapes resolved; '-' and ']' must be escaped.
  auto class_char = [&](char32_t& out) {
    if (i >= n || p[i] == '-' || p[i] == ']') return false;
    if (p[i] == '\\') {
      if (++i >= n) return false;
    }
    out = p[i++];
    return true;
  };
  while (i < n) {
    const char32_t c = p[i];
    Token t;
    t.kind = Token::kLiteral;
    if (c == '*') {
      t.kind = Token::kStar;
      ++i;
      if (!g.tokens_.empty() && g.tokens_.back().kind == Token::kStar) continue;
    } else if (c == '?') {
      t.kind = Token::kAnyOne;
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= n) return std::nullopt;
      t.ch = p[i + 1];
      i += 2;
    } else if (c == '[') {
      t.kind = Token::kClass;
      ++i;
      if (i < n && p[i] == '^') {
        t.negated = true;
        ++i;
      }
      while (true) {
        if (i >= n) return std::nullopt;
        if (p[i] == ']' && !t.ranges.empty()) {
          ++i;
          break;
        }
        Range r{};
        if (!class_char(r.lo)) return std::nullopt;
        r.hi = r.lo;
        if (i < n && p[i] == '-') {
          ++i;
          if (!class_char(r.hi)) return std::nullopt;
        }
        t.ranges.push_back(r);
      }
    } else {
      t.ch = c;
      ++i;
    }
    g.tokens_.push_back(std::move(t));
  }
  return g;
}

bool Glob::Match(std::string_view text) const {
  // Runs the pattern as an automaton: live[k] says that the first k tokens can
  // cover the text read so far. A star may stay where it is or be skipped.
  const std::size_t m = tokens_.size();
  std::vector<char> live(m + 1, 0), next(m + 1, 0);
  auto close = [&](std::vector<char>& s) {
    for (std::size_t k = 0; k < m; ++k) {
      if (s[k] && tokens_[k].kind == Token::kStar) s[k + 1] = 1;
    }
  };
  live[0] = 1;
  close(live);
  for (char32_t c : CodePoints(text)) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t k = 0; k < m; ++k) {
      if (!live[k] || !tokens_[k].Accepts(c)) continue;
      next[tokens_[k].kind == Token::kStar ? k : k + 1] = 1;
      any = true;
    }
    if (!any) return false;
    close(next);
    live.swap(next);
  }
  return live[m] != 0;
}

}  // namespace corvane::security
