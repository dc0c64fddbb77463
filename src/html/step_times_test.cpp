/*
 * Checks the shape of the line, not its timings, which vary between runs, and that nothing is
 * reported when off.
 */
#include "html/step_times.h"

#include <gtest/gtest.h>

#include <regex>

namespace corvane::html {
namespace {

TEST(StepTimes, OnListsEachStepInOrderWithItsMilliseconds) {
  StepTimes times(true);
  times.Mark("page taken");
  times.Mark("load");
  times.Mark("queued");
  EXPECT_TRUE(times.on());
  const std::string line = times.Line();
  // regex_match has to cover the whole line, so an extra step or trailing text fails too.
  EXPECT_TRUE(
      std::regex_match(line, std::regex("html: pasos \\(ms\\): page taken [0-9]+\\.[0-9], "
                                        "load [0-9]+\\.[0-9], queued [0-9]+\\.[0-9]; total [0-9]+\\.[0-9]")))
      << line;
}

TEST(StepTimes, OffKeepsNothing) {
  StepTimes times(false);
  times.Mark("page taken");
  EXPECT_FALSE(times.on());
  EXPECT_EQ(times.Line(), "");
}

}  // namespace
}  // namespace corvane::html
