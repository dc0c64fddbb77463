#include "security/glob.h"

#include <gtest/gtest.h>

namespace corvane::security {
namespace {

// Compiles and matches in one step; a malformed pattern matches nothing.
bool GlobMatch(std::string_view pattern, std::string_view text) {
  const std::optional<Glob> g = Glob::Compile(pattern);
  return g.has_value() && g->Match(text);
}

struct GlobCase {
  const char* pattern;
  const char* text;
  bool match;
};

TEST(GlobTest, Matches) {
  const GlobCase cases[] = {
      // Literals cover the whole text, case counting.
      {"https://shop.example", "https://shop.example", true},
      {"https://shop.example", "https://shop.example:8443", false},
      {"https://shop.example", "https://SHOP.example", false},
      {"https://shop", "https://shop.example", false},
      // * stays within a path segment.
      {"https://*", "https://shop.example", true},
      {"https://*", "https://shop.example:8443", true},
      {"https://*", "http://shop.example", false},
      {"*", "https://shop.example", false},
      {"*", "null", true},
      {"*", "", true},
      {"https://*.example", "https://shop.example", true},
      {"https://*.example", "https://a.b.c.example", true},
      {"https://*.example", "https://example", false},
      {"https://*.example", "https://shop.example:443", false},
      {"https://*.example:*", "https://shop.example:443", true},
      {"https://*.example", "https://evil.com/.example", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy/c", false},
      {"a**c", "abc", true},
      // ? is one character other than '/'.
      {"http://h?st", "http://host", true},
      {"http://h?st", "http://hst", false},
      {"a?b", "a/b", false},
      {"http://ñ?", "http://ñú", true},
      {"http://?", "http://ñ", true},
      // Classes: items, ranges, negation, escapes; they may match '/'.
      {"http://[abc]", "http://b", true},
      {"http://[a-c]x", "http://bx", true},
      {"http://[a-c]x", "http://dx", false},
      {"http://[^a-c]x", "http://dx", true},
      {"http://[^a-c]x", "http://ax", false},
      {"a[/]b", "a/b", true},
      {"a[^x]b", "a/b", true},
      {"[\\]]", "]", true},
      {"[\\-]", "-", true},
      {"[a\\-z]", "b", false},
      {"[a\\-z]", "-", true},
      {"[a^]", "^", true},
      {"[z-a]", "m", false},
      {"[à-ÿ]", "é", true},
      {"[à-ÿ]", "e", false},
      // Escapes outside classes.
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a\\?", "a?", true},
      {"\\[x]", "[x]", true},
      // Malformed patterns match nothing, not even their own text.
      {"http://[abc", "http://[abc", false},
      {"http://[abc", "http://a", false},
      {"[]", "]", false},
      {"[]a]", "a", false},
      {"[^]", "x", false},
      {"[a-]", "a", false},
      {"[a-", "a", false},
      {"[-a]", "-", false},
      {"[a-b-c]", "a", false},
      {"abc\\", "abc", false},
      {"abc\\", "abc\\", false},
      {"[a\\", "a", false},
      // Invalid UTF-8 bytes are single characters.
      {"a?b",
       "a\xff"
       "b",
       true},
      {"a??b",
       "a\xc3"
       "b",
       false},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(GlobMatch(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

TEST(GlobTest, MalformedPatternsDoNotCompile) {
  const char* bad[] = {"[", "[]", "[^]", "[a", "[a-", "[a-]", "[-]", "[]]", "x\\", "[\\"};
  for (const char* p : bad) EXPECT_FALSE(Glob::Compile(p).has_value()) << p;
  const char* good[] = {"", "*", "[a]", "[\\]]", "[^a-z0-9]", "\\\\", "http://*"};
  for (const char* p : good) EXPECT_TRUE(Glob::Compile(p).has_value()) << p;
}

TEST(GlobTest, ManyStarsStayLinear) {
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const std::string text(5000, 'a');
  EXPECT_FALSE(GlobMatch(pattern, text));
  EXPECT_TRUE(GlobMatch(pattern, text + "b"));
}

}  // namespace
}  // namespace corvane::security
