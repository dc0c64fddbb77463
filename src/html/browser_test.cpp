/*
 * Checks the order and filtering of the candidate list with locations set by hand, then the choice
 * among them against files in a temporary directory. The second test is a table whose cases share
 * that directory, so each one creates its files and removes them again.
 */
#include "html/browser.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "testing/fake_platform.h"
#include "testing/system_env.h"

namespace corvane::html {
namespace {

TEST(BrowserCandidates, TheConfiguredPathThenTheSystemsLocations) {
  testing::FakePathRules rules;
  // The empty entry in the middle must not show up in the result.
  rules.browsers = {"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe", "",
                    "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"};
  const std::vector<std::string> want = {
      "D:\\Navegador\\chrome.exe",
      "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
  };
  EXPECT_EQ(BrowserCandidates("D:\\Navegador\\chrome.exe", rules), want);
  EXPECT_EQ(BrowserCandidates("", rules), std::vector<std::string>(want.begin() + 1, want.end()));
  EXPECT_EQ(BrowserCandidates("", testing::FakePathRules{}), std::vector<std::string>{});
}

TEST(FindBrowser, FirstCandidateThatExists) {
  testing::TempDir dir;
  const std::string edge = dir.path() + "/pf/msedge.exe";
  const std::string chrome = dir.path() + "/local/chrome.exe";
  // This file stays for all cases, while edge and chrome are just paths until a case writes them.
  const std::string configured = dir.Write("configured/chrome", "");
  testing::FakePathRules rules;
  rules.browsers = {edge, chrome};

  struct Case {
    const char* name;
    std::string configured;
    std::vector<std::string> existing;
    std::string want;
  } cases[] = {
      {"configured wins", configured, {edge}, configured},
      {"missing configured falls back", dir.path() + "/nada.exe", {edge, chrome}, edge},
      {"later location", "", {chrome}, chrome},
      {"nothing at all", dir.path() + "/nada.exe", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Write takes a name relative to the directory, so the prefix and its slash are cut:
    // dir/pf/msedge.exe becomes pf/msedge.exe.
    for (const std::string& f : c.existing) dir.Write(f.substr(dir.path().size() + 1), "");
    EXPECT_EQ(FindBrowser(testing::SystemEnv(), c.configured, rules), c.want);
    for (const std::string& f : c.existing) std::remove(f.c_str());
  }
}

}  // namespace
}  // namespace corvane::html
