/*
 * Holds the JSON checker to the library's reader: one helper runs both on a text and compares
 * their answers, so valid and broken texts stand side by side with no expected result. A fixed
 * table covers the grammar, then generated texts look for differences the table misses. The scan
 * for a first value is tested apart, against ends written in its own table.
 */
#include "util/json_syntax.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/json.h"

namespace corvane {
namespace {

// The checker must take exactly what the library's reader takes.
void ExpectSameAsTheReader(const std::string& text) {
  EXPECT_EQ(IsWellFormedJson(text), Json::accept(text)) << "text: " << text;
}

TEST(JsonSyntax, AcceptsWhatTheReaderAccepts) {
  // These are C strings, so a text ends at its first NUL; those with a NUL inside are built below
  // with an explicit length.
  const char* cases[] = {
      // Structure.
      "{}",
      "[]",
      " { } ",
      "{\"a\":1}",
      "{\"a\":[1,{\"b\":null}],\"c\":\"d\"}",
      "[1,]",
      "{\"a\":1,}",
      "{,}",
      "[,1]",
      "{\"a\"}",
      "{\"a\":}",
      "{1:2}",
      "[1 2]",
      "{\"a\":1 \"b\":2}",
      "[[[[]]]]",
      "[[[[]]]",
      "[]]",
      "{\"a\":1}}",
      "",
      "   ",
      "\t\n\r [ ] \n",
      "[1]x",
      "1 2",
      // Numbers.
      "0",
      "-0",
      "01",
      "-01",
      "1.",
      ".5",
      "1.5",
      "1e5",
      "1E+5",
      "1e-5",
      "1e",
      "1e+",
      "-",
      "+1",
      "0x10",
      "123456789012345678901234567890",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1e308",
      "1.7976931348623157e308",
      "1.8e308",
      "-1.8e308",
      "1e400",
      "1e-400",
      "0e999999",
      "0.000e999999",
      "100000000000000000000000000e300",
      "0.0000000000001e320",
      "1e99999999999999999999",
      "1e-99999999999999999999",
      "[1e400]",
      // Words.
      "true",
      "false",
      "null",
      "tru",
      "nul",
      "True",
      "NULL",
      "truex",
      "[true,false,null]",
      // Strings and escapes.
      "\"\"",
      "\"a\"",
      "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
      "\"\\x\"",
      "\"\\u0041\"",
      "\"\\u12\"",
      "\"\\u00e9\"",
      "\"\\uD83D\\uDE00\"",
      "\"\\uD83D\"",
      "\"\\uDE00\"",
      "\"\\uD83Dx\"",
      "\"\\uD83D\\u0041\"",
      "\"\\u0000\"",
      "\"unterminated",
      "\"\\",
      "\"a\"\"b\"",
      // Raw bytes: control characters, UTF-8.
      "\"\x01\"",
      "\"\x1f\"",
      "\"\x7f\"",
      "\"\xc3\xa9\"",
      "\"\xc0\x80\"",
      "\"\xc1\xbf\"",
      "\"\xc2\x80\"",
      "\"\xe0\x80\x80\"",
      "\"\xe0\xa0\x80\"",
      "\"\xed\x9f\xbf\"",
      "\"\xed\xa0\x80\"",
      "\"\xef\xbf\xbf\"",
      "\"\xf0\x8f\xbf\xbf\"",
      "\"\xf0\x90\x80\x80\"",
      "\"\xf4\x8f\xbf\xbf\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf5\x80\x80\x80\"",
      "\"\x80\"",
      "\"\xc3\"",
      "\"\xe2\x82\"",
      "\"\xff\"",
      // A byte order mark is no white space here.
      "\xef\xbb\xbf{}",
  };
  for (const char* text : cases) ExpectSameAsTheReader(text);
  ExpectSameAsTheReader(std::string("\"a\0b\"", 5));
  ExpectSameAsTheReader(std::string("9\0\"\"C", 5));  // the reader stops at a NUL
  // Here the NUL comes before the array is closed, so unlike the 9 above no whole value precedes
  // it.
  ExpectSameAsTheReader(std::string("[9\0]", 4));
  ExpectSameAsTheReader(std::string(" \0", 2));
  // A checker that called itself for each level could run out of stack at 100000 levels. The text
  // after this one lacks a single closing bracket, so the depth must be tracked exactly.
  ExpectSameAsTheReader(std::string(100000, '[') + std::string(100000, ']'));
  ExpectSameAsTheReader(std::string(100000, '[') + std::string(99999, ']'));
}

// Random texts from JSON's own characters, and well-formed ones with a byte
// changed, taken the same way by both.
TEST(JsonSyntax, AgreesWithTheReaderOnRandomTexts) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated; adding or
  // dropping a draw changes the texts after it.
  std::mt19937 rng(20270103);
  // Bytes are drawn singly, so the two- and three-byte characters near the end mostly arrive
  // broken; \xed\xa0 begins an encoded surrogate, which UTF-8 forbids.
  const std::string alphabet = "{}[],:\"\\ -+.eE0123456789tfnrulsaxu\xc3\xa9\xe2\x82\xac\xed\xa0";
  const std::string seeds[] = {
      R"({"id":1,"call":"print","params":{"data":[{"format":"hex","data":"1b 40"}],"copies":2}})",
      R"([1.5e3,-0,true,null,"\u00e9\ud83d\ude00",{"a":[]}])",
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (i % 2 == 0) {
      const std::size_t n = rng() % 12;
      for (std::size_t k = 0; k < n; ++k) text += alphabet[rng() % alphabet.size()];
    } else {
      text = seeds[rng() % 2];
      // Changes may hit the same place twice or put back the byte already there, so a text can
      // stay well formed.
      const std::size_t changes = 1 + rng() % 3;
      for (std::size_t k = 0; k < changes; ++k) text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
    }
    ExpectSameAsTheReader(text);
    // The helper returns nothing, so this asks the test itself and stops at the first text that
    // differs.
    if (HasFailure()) return;
  }
}

TEST(JsonSyntax, FirstValueEndsWhereItsTokenEnds) {
  struct Case {
    const char* text;
    std::size_t end;  // npos: none
  } cases[] = {
      {R"({"a":1}x)", 7},
      {"[1]]", 3},
      {R"("s"x)", 3},
      {"12 13", 2},
      {"12,", 2},
      {"12[", 2},
      {"12x", std::string_view::npos},
      {"truex", std::string_view::npos},
      {"null", 4},
  };
  // A closing quote or bracket ends its value whatever touches it, so "s"x gives 3, while 12x
  // gives npos because a number must be followed by something that ends it.
  for (const Case& c : cases) EXPECT_EQ(ScanFirstJsonValue(c.text, 0), c.end) << c.text;
}

}  // namespace
}  // namespace corvane
