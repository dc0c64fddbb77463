// Slash-aware glob patterns for the operator's allowed origins.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace corvane::security {

// A pattern over Unicode code points that must cover the whole text:
//   c        that character (case counts), unless it is * ? [ or backslash
//   *        any run of characters without '/', possibly empty
//   ?        one character other than '/'
//   [class]  one character of the class (which may be '/'): single characters
//            and ranges lo-hi; a leading ^ negates; a backslash takes the next
//            character literally, and '-' and ']' as items must be escaped
//   \c       c literally
class Glob {
 public:
  // Returns nothing for a malformed pattern: an unclosed or empty class, a
  // range without its upper end, or a trailing backslash.
  static std::optional<Glob> Compile(std::string_view pattern);

  bool Match(std::string_view text) const;

 private:
  struct Range {
    char32_t lo, hi;
  };
  struct Token {
    enum Kind { kLiteral, kAnyOne, kStar, kClass } kind = kLiteral;
    char32_t ch = 0;
    bool negated = false;
    std::vector<Range> ranges;
    bool Accepts(char32_t c) const;
  };
  std::vector<Token> tokens_;
};

}  // namespace corvane::security
