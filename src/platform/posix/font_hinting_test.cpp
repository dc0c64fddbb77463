#include "platform/posix/font_hinting.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/fake_platform.h"

namespace corvane::platform {
namespace {

// Points fontconfig at a configuration of the test's for as long as it lives.
class ScopedFontconfig {
 public:
  explicit ScopedFontconfig(const std::string& rules) {
    const char* old = std::getenv("FONTCONFIG_FILE");
    if (old != nullptr) saved_ = old;
    const std::string path = dir_.Write("fonts.conf",
                                        "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                        "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n" +
                                            rules + "</fontconfig>\n");
    ::setenv("FONTCONFIG_FILE", path.c_str(), 1);
  }
  ~ScopedFontconfig() {
    if (saved_) {
      ::setenv("FONTCONFIG_FILE", saved_->c_str(), 1);
    } else {
      ::unsetenv("FONTCONFIG_FILE");
    }
  }

 private:
  testing::TempDir dir_;
  std::optional<std::string> saved_;
};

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
    ScopedFontconfig config(c.rules);
    EXPECT_EQ(DefaultFontHinting(), std::optional<std::string>(c.hinting)) << c.rules;
  }
}

}  // namespace
}  // namespace corvane::platform
