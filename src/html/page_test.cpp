/*
 * Checks the builders of page.h by comparing whole strings and argument lists, so the expected
 * page text is spelled out again here and must change along with PageFor. Nothing starts a browser
 * or opens a file: the paths and URLs are sample text. The tables of cases name the row at fault
 * when one fails.
 */
#include "html/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace corvane::html {
namespace {

// Both ways of picking the divisor are covered: 576 / 380 uses the given CSS width, while 575 with
// no CSS width drops the remainder to 287, so its zoom is slightly above 2.
TEST(Zoom, DivisorAndShortestText) {
  struct Case {
    std::int64_t dots, css, divisor;
    const char* zoom;
  } cases[] = {
      {576, 0, 288, "2"},
      {576, -3, 288, "2"},
      {576, 384, 384, "1.5"},
      {576, 380, 380, "1.5157894736842106"},
      {575, 0, 287, "2.0034843205574915"},
      {384, 0, 192, "2"},
      {576, 576, 576, "1"},
      {576, 1000, 1000, "0.576"},
      {4096, 1, 1, "4096"},
      {1, 3, 3, "0.3333333333333333"},
      {1, 100000, 100000, "1e-05"},  // an exponent only below 1e-4, as %g
      {1, 1000, 1000, "0.001"},
      {1, 0, 0, "+Inf"},  // one dot: half of it is no width at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dots) + "/" + std::to_string(c.css));
    EXPECT_EQ(Divisor(c.dots, c.css), c.divisor);
    const std::string zoom = ZoomText(c.dots, c.css);
    EXPECT_EQ(zoom, c.zoom);
    // The text reads back as the very same double.
    if (c.divisor > 0) {
      // Exact equality with no tolerance, since a single digit less would read back as another
      // double. The row with divisor 0 is left out because it has no finite quotient.
      EXPECT_EQ(std::strtod(zoom.c_str(), nullptr), double(c.dots) / double(c.divisor));
    }
  }
}

TEST(Page, FragmentsAreWrappedDocumentsOnlyPrefixed) {
  const std::string wrap_head =
      "<html><head><meta charset=\"utf-8\"><style>html{zoom:2}</style>"
      "<style>html,body{margin:0;padding:0;background:#fff}</style></head><body>";
  const std::string prefix = "<meta charset=\"utf-8\"><style>html{zoom:2}</style>";
  struct Case {
    const char* markup;
    bool wrapped;
  } cases[] = {
      {"<p>Total</p><table><tr><td>1</td></tr></table>", true},
      {"", true},
      {"<p>html y <b>htm</b></p>", true},  // the word alone is not the tag
      {"<html><body>x</body></html>", false},
      {"<!doctype html><HTML lang=\"es\"><body>x</body></HTML>", false},
      {"<HtMl>", false},
      {"<p>a</p><html>", false},  // anywhere in the markup
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    // Even empty markup becomes a whole document, whereas prefixed markup stays byte for byte as
    // given.
    const std::string want = c.wrapped ? wrap_head + c.markup + "</body></html>" : prefix + c.markup;
    EXPECT_EQ(PageFor(c.markup, "2"), want);
  }
}

// Matches whole arguments, so a flag with a longer value does not count as found.
bool Has(const std::vector<std::string>& args, const std::string& arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
}

TEST(BrowserArgs, WindowAsWideAsThePrintAndSixThousandRowsTall) {
  struct Case {
    std::int64_t width_dots;
    const char* window;
  } cases[] = {
      {576, "--window-size=576,6000"}, {384, "--window-size=384,6000"}, {4096, "--window-size=4096,6000"}};
  for (const Case& c : cases) {
    const std::vector<std::string> args =
        BrowserArgs(c.width_dots, "prof", "shot.png", "file:///p.html", false);
    EXPECT_TRUE(Has(args, c.window)) << c.window;
    // One device pixel per CSS pixel, so the window's width is the print's.
    EXPECT_TRUE(Has(args, "--force-device-scale-factor=1"));
  }
}

TEST(BrowserArgs, HeadlessScreenshotOfThePageIntoItsOwnProfile) {
  const std::vector<std::string> args = BrowserArgs(576, "C:\\d\\tmp\\0123-profile", "C:\\d\\tmp\\0123.png",
                                                    "file:///C:/d/tmp/0123.html", false);
  EXPECT_TRUE(Has(args, "--headless=new"));
  EXPECT_TRUE(Has(args, "--user-data-dir=C:\\d\\tmp\\0123-profile"));
  EXPECT_TRUE(Has(args, "--screenshot=C:\\d\\tmp\\0123.png"));
  // Stops the test here on an empty list, where back() would be undefined.
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.back(), "file:///C:/d/tmp/0123.html");
}

TEST(BrowserArgs, NoSandboxOnlyAsRootAndBeforeTheUrl) {
  const std::vector<std::string> user = BrowserArgs(576, "prof", "shot.png", "file:///p.html", false);
  const std::vector<std::string> root = BrowserArgs(576, "prof", "shot.png", "file:///p.html", true);
  EXPECT_FALSE(Has(user, "--no-sandbox"));
  // One argument more and no other change in length; it also makes the index size() - 2 below
  // valid.
  ASSERT_EQ(root.size(), user.size() + 1);
  EXPECT_EQ(root[root.size() - 2], "--no-sandbox");
  EXPECT_EQ(root.back(), "file:///p.html");
}

}  // namespace
}  // namespace corvane::html
