/*
 * Checks that wrapping an error prefixes its message and leaves the rest as it was, for system
 * errors and plain ones.
 */
#include "util/result.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ErrorTest, WrapKeepsTheSystemsCauseAndText) {
  const Error e = MakeSystemError("write queue/a.json", ErrorCause::kDiskFull, "No space left on device");
  EXPECT_EQ(e.message, "write queue/a.json: No space left on device");
  const Error wrapped = Wrap("cola: ", e);
  // Wrap adds no separator of its own: the ": " after cola is part of the context passed in.
  EXPECT_EQ(wrapped.message, "cola: write queue/a.json: No space left on device");
  EXPECT_EQ(wrapped.cause, ErrorCause::kDiskFull);
  EXPECT_EQ(wrapped.system_text, "No space left on device");
}

TEST(ErrorTest, PlainErrorsHaveNoCause) {
  const Error e = Wrap("x: ", MakeError("y"));
  EXPECT_EQ(e.message, "x: y");
  EXPECT_EQ(e.cause, ErrorCause::kNone);
  EXPECT_EQ(e.system_text, "");
}

}  // namespace
}  // namespace corvane
