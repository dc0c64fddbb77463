/*
 * Checks Quote against a table of inputs and exact outputs, from plain and empty text to control
 * bytes, broken UTF-8 and invisible characters.
 */
#include "util/quote.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Quote, EscapesWhatCannotBeSeen) {
  struct Case {
    // A std::string can hold a NUL inside; a plain literal would be cut at it.
    std::string in, want;
  } cases[] = {
      {"Ticket Caja", "\"Ticket Caja\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\print", "\"C:\\\\print\""},
      {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
      {std::string("a\0b", 3), "\"a\\x00b\""},
      {"\x1b\x7f", "\"\\x1b\\x7f\""},
      {"Cocina Ñandú €", "\"Cocina Ñandú €\""},
      {"\xff\xfe", "\"\\xff\\xfe\""},
      {"\xc3", "\"\\xc3\""},                       // cut sequence
      {"a\u200Eb\uFEFF", "\"a\\u200eb\\ufeff\""},  // bidi mark, byte order mark
      {"\xc2\x85", "\"\\u0085\""},                 // C1 control
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace corvane
