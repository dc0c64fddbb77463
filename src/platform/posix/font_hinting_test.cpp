/*
 * Runs the real fontconfig library against a small configuration file written for each case and
 * compares the hinting name it yields. The rules of a case follow an include of the system's
 * configuration, so they are applied after it and have the last word.
 */
#include "platform/posix/font_hinting.h"

#include <gtest/gtest.h>

#include "testing/fake_platform.h"
#include "testing/scoped_env.h"

namespace corvane::platform {
namespace {

// A fontconfig configuration of the system's with rules of the test's added.
std::string Config(const testing::TempDir& dir, const std::string& rules) {
  // ignore_missing lets the test run on a machine that has no system configuration.
  return dir.Write("fonts.conf",
                   "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                   "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n" +
                       rules + "</fontconfig>\n");
}

// value goes in as raw XML, so it must bring its own type element, such as <bool>false</bool>.
std::string Assign(const char* target, const char* name, const char* value) {
  return std::string("<match target=\"") + target + "\"><edit name=\"" + name + "\" mode=\"assign\">" +
         value + "</edit></match>\n";
}

TEST(DefaultFontHinting, WhatFontconfigSaysLast) {
  struct Case {
    std::string rules;
    const char* hinting;
  } cases[] = {
      {Assign("pattern", "hintstyle", "<const>hintnone</const>"), "none"},
      {Assign("pattern", "hintstyle", "<const>hintslight</const>"), "slight"},
      {Assign("pattern", "hintstyle", "<const>hintmedium</const>"), "medium"},
      {Assign("pattern", "hintstyle", "<const>hintfull</const>"), "full"},
      // Hinting turned off wins over any style.
      {Assign("pattern", "hintstyle", "<const>hintfull</const>") +
           Assign("pattern", "hinting", "<bool>false</bool>"),
       "none"},
      // A rule for the font matched comes after those for the pattern.
      {Assign("pattern", "hintstyle", "<const>hintslight</const>") +
           Assign("font", "hintstyle", "<const>hintmedium</const>"),
       "medium"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    // Set before the call, which loads the configuration anew, so no case sees another's rules.
    // Declared after dir, it is destroyed first.
    testing::ScopedEnv config("FONTCONFIG_FILE", Config(dir, c.rules).c_str());
    EXPECT_EQ(DefaultFontHinting(), std::optional<std::string>(c.hinting)) << c.rules;
  }
}

}  // namespace
}  // namespace corvane::platform
