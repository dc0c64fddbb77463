/*
 * Runs FirstStartOfThisVersion twice per case in a temporary folder: the first answer depends on
 * the version file's content, the second must be false.
 */
#include "app/first_start.h"

#include <gtest/gtest.h>

#include "testing/fake_platform.h"
#include "testing/system_env.h"
#include "util/version.h"

namespace corvane::app {
namespace {

TEST(FirstStartTest, OnlyANewVersionOrAMissingFileCounts) {
  // The newline is part of the comparison, so a file without it counts as another version.
  const std::string mine = std::string(kAppVersion) + "\n";
  const struct {
    const char* before;  // nullptr: no file
    bool first;
  } cases[] = {
      {nullptr, true},
      {"1.9.0\n", true},      // an upgrade
      {mine.c_str(), false},  // a start like any other
      {"", true},             // a file cut short
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    if (c.before != nullptr) dir.Write(kStartedVersionFile, c.before);
    EXPECT_EQ(FirstStartOfThisVersion(testing::SystemEnv(), dir.path()), c.first)
        << (c.before ? c.before : "none");
    // Holds in every case, including the one that rewrites nothing.
    EXPECT_EQ(dir.Read(kStartedVersionFile), mine);
    EXPECT_FALSE(FirstStartOfThisVersion(testing::SystemEnv(), dir.path())) << "the next start";
  }
}

}  // namespace
}  // namespace corvane::app
