/*
 * Checks the Windows path rules as plain text, with no file looked up. The environment comes from
 * a map, so results do not depend on the machine; the last test alone reads the real one.
 */
#include "platform/win32/path_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/win32/environment.h"

namespace corvane::platform {
namespace {

EnvironmentLookup EnvFrom(std::map<std::string, std::string> env) {
  // The map is captured by copy, so the lookup outlives the argument; an absent name reads as
  // empty, like an unset variable.
  return [env](const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
}

TEST(WindowsPathRules, AbsolutePaths) {
  // A drive needs a separator after its colon: C:logo.png fails on its third character.
  struct Case {
    const char* path;
    bool absolute;
  } cases[] = {
      {"C:\\logo.png", true},         {"c:/logo.png", true}, {"\\\\server\\share\\l.png", true},
      {"//server/share/l.png", true}, {"\\logo.png", false}, {"/logo.png", false},
      {"C:logo.png", false},          {"logo.png", false},   {"", false},
  };
  auto rules = MakeWindowsPathRules(EnvFrom({}));
  for (const Case& c : cases) {
    EXPECT_EQ(rules->IsAbsolute(c.path), c.absolute) << c.path;
  }
}

TEST(WindowsPathRules, FileUrlsHaveThreeSlashesAndForwardSeparators) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"C:\\Users\\Caja 1\\AppData\\Roaming\\Corvane\\tmp\\3f9a0c1d2e.html",
       "file:///C:/Users/Caja%201/AppData/Roaming/Corvane/tmp/3f9a0c1d2e.html"},
      {"C:\\Users\\José\\t.html", "file:///C:/Users/Jos%C3%A9/t.html"},
      {"C:/Users/x#1/t.html", "file:///C:/Users/x%231/t.html"},
      {"\\\\caja\\datos\\t.html", "file://///caja/datos/t.html"},
      {"Corvane\\tmp\\t.html", "file:///Corvane/tmp/t.html"},
  };
  auto rules = MakeWindowsPathRules(EnvFrom({}));
  for (const Case& c : cases) {
    EXPECT_EQ(rules->FileUrl(c.path), c.url) << c.path;
  }
}

TEST(WindowsPathRules, EdgeThenChromeUnderEachInstallFolder) {
  // The empty variable is skipped, leaving two folders and four paths; the trailing backslash of
  // LOCALAPPDATA is not doubled.
  auto rules = MakeWindowsPathRules(EnvFrom({{"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                             {"ProgramFiles", ""},
                                             {"LOCALAPPDATA", "C:\\Users\\Caja 1\\AppData\\Local\\"}}));
  EXPECT_EQ(rules->BrowserLocations(),
            (std::vector<std::string>{
                "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
                "C:\\Users\\Caja 1\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Users\\Caja 1\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
            }));
  EXPECT_EQ(MakeWindowsPathRules(EnvFrom({}))->BrowserLocations(), std::vector<std::string>{});
}

TEST(WindowsPathRules, TheProcessEnvironmentByDefault) {
  // Wine sets ProgramFiles as Windows does.
  const std::string pf = EnvironmentValue("ProgramFiles");
  // BrowserLocations skips an empty folder, so the search below needs a value here.
  ASSERT_FALSE(pf.empty());
  // With no lookup passed, the null default is replaced by EnvironmentValue, which also gave pf.
  const std::vector<std::string> locations = MakeWindowsPathRules()->BrowserLocations();
  EXPECT_NE(std::find(locations.begin(), locations.end(), pf + "\\Microsoft\\Edge\\Application\\msedge.exe"),
            locations.end());
}

}  // namespace
}  // namespace corvane::platform
