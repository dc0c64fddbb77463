#include "html/browser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "testing/fake_platform.h"

namespace corvane::html {
namespace {

// Answers PATH lookups from a table; runs nothing.
class TablePathRunner final : public platform::ProcessRunner {
 public:
  std::map<std::string, std::string> in_path;
  std::vector<std::string> looked_up;

  Result<platform::ProcessOutcome> Run(const std::string&, const std::vector<std::string>&,
                                       std::chrono::milliseconds) override {
    return MakeError("no se ejecuta nada aquí");
  }
  std::string FindInPath(const std::string& name) override {
    looked_up.push_back(name);
    auto it = in_path.find(name);
    return it == in_path.end() ? std::string() : it->second;
  }
  bool RunningAsRoot() override { return false; }
};

EnvLookup EnvFrom(std::map<std::string, std::string> env) {
  return [env](const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
}

TEST(BrowserCandidates, WindowsLocationsInOrder) {
  TablePathRunner runner;
  BrowserSearch search{true, EnvFrom({{"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                      {"ProgramFiles", ""},
                                      {"LOCALAPPDATA", "C:\\Users\\Caja 1\\AppData\\Local\\"}})};
  const std::vector<std::string> want = {
      "D:\\Navegador\\chrome.exe",
      "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
      "C:\\Users\\Caja 1\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Users\\Caja 1\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
  };
  EXPECT_EQ(BrowserCandidates("D:\\Navegador\\chrome.exe", search, runner), want);
  EXPECT_TRUE(runner.looked_up.empty());  // PATH is not searched on Windows
  EXPECT_EQ(BrowserCandidates("", BrowserSearch{true, EnvFrom({})}, runner), std::vector<std::string>{});
}

TEST(BrowserCandidates, PathNamesInOrder) {
  TablePathRunner runner;
  runner.in_path = {{"microsoft-edge", "/opt/edge/microsoft-edge"}, {"chromium", "/usr/bin/chromium"}};
  BrowserSearch search{false, EnvFrom({{"ProgramFiles", "C:\\Program Files"}})};
  EXPECT_EQ(BrowserCandidates("/opt/mi-chrome", search, runner),
            (std::vector<std::string>{"/opt/mi-chrome", "/usr/bin/chromium", "/opt/edge/microsoft-edge"}));
  EXPECT_EQ(runner.looked_up, (std::vector<std::string>{"chromium", "google-chrome", "google-chrome-stable",
                                                        "microsoft-edge"}));
}

TEST(FindBrowser, FirstCandidateThatExists) {
  testing::TempDir dir;
  // On Linux a Windows-style joined name is one file name with backslashes in it,
  // which lets the real file system answer for the Windows candidates.
  const std::string pf86 = dir.path() + "/pf86";
  const std::string local = dir.path() + "/local";
  const std::string edge86 = pf86 + "\\Microsoft\\Edge\\Application\\msedge.exe";
  const std::string chrome_local = local + "\\Google\\Chrome\\Application\\chrome.exe";
  const std::string configured = dir.Write("configured/chrome", "");

  TablePathRunner runner;
  runner.in_path = {{"google-chrome", dir.Write("bin/google-chrome", "")},
                    {"microsoft-edge", dir.path() + "/bin/microsoft-edge"}};  // a stale answer
  const EnvLookup env = EnvFrom({{"ProgramFiles(x86)", pf86}, {"LOCALAPPDATA", local}});

  struct Case {
    const char* name;
    std::string configured;
    bool windows;
    std::vector<std::string> existing;
    std::string want;
  } cases[] = {
      {"configured wins", configured, true, {edge86}, configured},
      {"missing configured falls back", dir.path() + "/nada.exe", true, {edge86, chrome_local}, edge86},
      {"later location", "", true, {chrome_local}, chrome_local},
      {"nothing at all", dir.path() + "/nada.exe", true, {}, ""},
      {"path lookup", dir.path() + "/nada", false, {}, dir.path() + "/bin/google-chrome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& f : c.existing) dir.Write(f.substr(dir.path().size() + 1), "");
    EXPECT_EQ(FindBrowser(c.configured, BrowserSearch{c.windows, env}, runner), c.want);
    for (const std::string& f : c.existing) std::remove(f.c_str());
  }
}

}  // namespace
}  // namespace corvane::html
