#include "util/unicode_lower.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(UnicodeLower, SimpleMappings) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Ticket Caja", "ticket caja"},
      {"COCINA ÑANDÚ", "cocina ñandú"},
      {"ÀÉÎÕÜ Ç", "àéîõü ç"},
      // Simple mapping: no final sigma, and İ becomes a plain i.
      {"ΣΟΦΊΑ", "σοφία"},
      {"İstanbul", "istanbul"},
      {"ДРУК", "друк"},
      // Every other letter from U+0100 on; outside the BMP too (Adlam).
      {"ĀāĂă", "āāăă"},
      {"\xF0\x9E\xA4\x80", "\xF0\x9E\xA4\xA2"},
      {"€uro 123", "€uro 123"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeLower(c.in), c.want) << c.in;
}

TEST(UnicodeLower, KeepsBytesThatAreNotUtf8) {
  EXPECT_EQ(UnicodeLower("A\xFF\xC3"
                         "B"),
            "a\xFF\xC3"
            "b");
}

}  // namespace
}  // namespace corvane
