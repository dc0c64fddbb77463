/*
 * Checks the copy and job size bounds at their edges, including the exact Spanish error texts, and
 * that counts below 2 leave the stream once.
 */
#include "escpos/copies.h"

#include <gtest/gtest.h>

#include "escpos/limits.h"
#include "testing/hex_bytes.h"

namespace corvane::escpos {
namespace {

TEST(CheckCopiesTest, AtMostTheBound) {
  // There is no lower bound: even INT64_MIN passes, and Repeat then treats it as one copy.
  for (std::int64_t copies : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, kMaxCopies}) {
    EXPECT_TRUE(CheckCopies(copies).ok()) << copies;
  }
  EXPECT_EQ(CheckCopies(1001).error().message, "copies: 1001 supera el máximo de 1000 copias");
  EXPECT_EQ(CheckCopies(INT64_MAX).error().message,
            "copies: 9223372036854775807 supera el máximo de 1000 copias");
}

TEST(RepeatTest, CopiesRule) {
  struct Case {
    std::int64_t copies;
    std::string want;
  } cases[] = {{2, "abab"}, {3, "ababab"}, {1, "ab"}, {0, "ab"}, {-4, "ab"}};
  for (const Case& c : cases) EXPECT_EQ(Repeat("ab", c.copies).value(), c.want) << c.copies;
  EXPECT_EQ(Repeat("", 1000).value(), "");
  EXPECT_EQ(Repeat(testing::Hex("1B 40 4F 4B"), 2).value(), testing::Hex("1B 40 4F 4B 1B 40 4F 4B"));
}

TEST(RepeatTest, Bounds) {
  EXPECT_EQ(Repeat("ab", 1001).error().message, "copies: 1001 supera el máximo de 1000 copias");
  // Empty data would be 0 bytes at any count, so this error can come only from the copies check.
  EXPECT_EQ(Repeat("", INT64_MAX).error().message,
            "copies: 9223372036854775807 supera el máximo de 1000 copias");
  // 8,388,608 * 4 is exactly the 33,554,432 allowed; one byte more per copy gives 33,554,436
  // below.
  EXPECT_EQ(Repeat(std::string(kMaxJobBytes / 4, 'x'), 4).value().size(),
            static_cast<std::size_t>(kMaxJobBytes));
  EXPECT_EQ(Repeat(std::string(kMaxJobBytes / 4 + 1, 'x'), 4).error().message,
            "el trabajo ocuparía 33554436 bytes; el máximo es 33554432 (32 MiB)");
  EXPECT_FALSE(Repeat(std::string(kMaxJobBytes + 1, 'x'), 1).ok());
}

}  // namespace
}  // namespace corvane::escpos
