#include "util/json_syntax.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvane {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a number whose double is out of range is too large (rather than
// too small, which the reader takes as zero): the place of its first
// significant digit, plus its exponent, is above the decimal point.
bool TooLarge(std::string_view number) {
  std::size_t i = number[0] == '-' ? 1 : 0;
  std::int64_t place = 0;  // of the first significant digit: 0 for units
  bool found = false;
  std::int64_t int_digits = 0;
  for (; i < number.size() && IsDigit(number[i]); ++i) {
    if (!found && number[i] != '0') {
      found = true;
      int_digits = 0;
    }
    if (found) ++int_digits;
  }
  if (found) place = int_digits - 1;
  if (i < number.size() && number[i] == '.') {
    for (std::int64_t k = 1; ++i < number.size() && IsDigit(number[i]); ++k) {
      if (!found && number[i] != '0') {
        found = true;
        place = -k;
      }
    }
  }
  if (!found) return false;  // zero
  std::int64_t exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    for (; i < number.size(); ++i)
      exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1 << 30);
    if (negative) exponent = -exponent;
  }
  return place + exponent > 0;
}

// The reader keeps integers in 64 bits when they fit and reads the rest as
// doubles, refusing those that do not fit a double.
bool NumberFits(std::string_view number, bool integer) {
  const char* first = number.data();
  const char* last = first + number.size();
  if (integer) {
    if (number[0] == '-') {
      std::int64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) return true;
    } else {
      std::uint64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) return true;
    }
  }
  double d = 0;
  const std::errc ec = std::from_chars(first, last, d).ec;
  if (ec == std::errc()) return std::isfinite(d);
  return ec == std::errc::result_out_of_range && !TooLarge(number);
}

class Checker {
 public:
  explicit Checker(std::string_view s) : s_(s) {}

  // The end of the value starting at pos (white space before it skipped), or npos.
  std::size_t Value(std::size_t pos) {
    pos_ = pos;
    return ValueAt() ? pos_ : std::string_view::npos;
  }

  // Whether the scalar value just scanned ends where a token ends.
  bool AtTokenEnd() const {
    if (pos_ >= s_.size()) return true;
    const char c = s_[pos_];
    return IsSpace(c) || c == ',' || c == ']' || c == '}' || c == '{' || c == '[' || c == '"';
  }

  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }
  std::size_t pos() const { return pos_; }

 private:
  bool Take(char c) {
    if (pos_ >= s_.size() || s_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // Containers are followed with a stack of their kinds, not by recursion, so
  // no nesting can exhaust the thread's stack.
  bool ValueAt() {
    std::vector<bool> objects;  // per open container: an object (true) or an array
    for (;;) {
      SkipSpace();
      if (pos_ >= s_.size()) return false;
      bool closed = false;  // a whole value was just read
      if (Take('{')) {
        SkipSpace();
        if (Take('}')) {
          closed = true;
        } else {
          objects.push_back(true);
          if (!Key()) return false;
        }
      } else if (Take('[')) {
        SkipSpace();
        if (Take(']')) {
          closed = true;
        } else {
          objects.push_back(false);
        }
      } else {
        if (!Scalar()) return false;
        closed = true;
      }
      while (closed) {
        if (objects.empty()) return true;
        SkipSpace();
        if (Take(',')) {
          if (objects.back() && !Key()) return false;
          closed = false;
        } else if (Take(objects.back() ? '}' : ']')) {
          objects.pop_back();
        } else {
          return false;
        }
      }
    }
  }

  bool Key() {
    SkipSpace();
    if (!String()) return false;
    SkipSpace();
    return Take(':');
  }

  bool Scalar() {
    const char c = s_[pos_];
    if (c == '"') return String();
    if (c == '-' || IsDigit(c)) return Number();
    for (std::string_view word : {"true", "false", "null"}) {
      if (s_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    }
    return false;
  }

  bool Number() {
    const std::size_t start = pos_;
    Take('-');
    if (!Take('0')) {
      if (pos_ >= s_.size() || s_[pos_] < '1' || s_[pos_] > '9') return false;
      while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    }
    bool integer = true;
    if (Take('.')) {
      integer = false;
      if (!Digits()) return false;
    }
    if (Take('e') || Take('E')) {
      integer = false;
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return NumberFits(s_.substr(start, pos_ - start), integer);
  }

  bool Digits() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    return pos_ > start;
  }

  // Four hexadecimal digits at pos_, or -1.
  int Hex4() {
    if (s_.size() - pos_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = HexValue(s_[pos_ + i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    pos_ += 4;
    return v;
  }

  bool Escape() {
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_++];
    if (c != 'u') return std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos;
    const int unit = Hex4();
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    if (unit < 0xD800 || unit > 0xDBFF) return true;
    // A high surrogate must be followed by a low one.
    if (!Take('\\') || !Take('u')) return false;
    const int low = Hex4();
    return low >= 0xDC00 && low <= 0xDFFF;
  }

  // One UTF-8 sequence of two to four bytes starting at pos_ (RFC 3629: no
  // overlong forms, no surrogates, nothing past U+10FFFF).
  bool Utf8() {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s_[pos_ + i]); };
    const unsigned char b0 = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (s_.size() - pos_ < length) return false;
    if (byte(1) < low || byte(1) > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
    }
    pos_ += length;
    return true;
  }

  bool String() {
    if (!Take('"')) return false;
    while (pos_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++pos_;
        if (!Escape()) return false;
      } else if (c < 0x80) {
        ++pos_;
      } else if (!Utf8()) {
        return false;
      }
    }
    return false;
  }

  const std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

bool IsWellFormedJson(std::string_view text) {
  Checker checker(text);
  // The reader lets a UTF-8 byte order mark open the text.
  const std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (checker.Value(start) == std::string_view::npos) return false;
  checker.SkipSpace();
  // The reader also takes a NUL outside a string for the end of its input.
  return checker.pos() == text.size() || text[checker.pos()] == '\0';
}

std::size_t ScanFirstJsonValue(std::string_view text, std::size_t pos) {
  Checker checker(text);
  const std::size_t end = checker.Value(pos);
  if (end == std::string_view::npos) return end;
  // A number or word runs on to the next delimiter: "12x" is no number.
  const char first = text[pos];
  if (first == '{' || first == '[' || first == '"' || checker.AtTokenEnd()) return end;
  return std::string_view::npos;
}

}  // namespace corvane
