/*
 * Checks the path rules through the interface that MakePosixPathRules returns, with a table
 * standing in for PATH so that no result depends on the browsers installed. Each test makes its
 * runner before the rules, which keep a reference to it. The headless shell test uses real files
 * in a temporary folder instead, because KeptBrowser asks the file system and not the runner.
 */
#include "platform/posix/path_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/posix/font_hinting.h"
#include "testing/fake_platform.h"

namespace corvane::platform {
namespace {

// Answers PATH lookups from a table; runs nothing.
class TablePathRunner final : public ProcessRunner {
 public:
  std::map<std::string, std::string> in_path;
  // Names in the order asked for, hits and misses alike, so that a test can check the search order
  // itself.
  std::vector<std::string> looked_up;

  Result<ProcessOutcome> Run(const std::string&, const std::vector<std::string>&,
                             std::chrono::milliseconds) override {
    return MakeError("no se ejecuta nada aquí");
  }
  std::string FindInPath(const std::string& name) override {
    looked_up.push_back(name);
    auto it = in_path.find(name);
    // The empty string means not found; BrowserLocations leaves such names out of its list.
    return it == in_path.end() ? std::string() : it->second;
  }
  bool RunningAsRoot() override { return false; }
  Result<std::unique_ptr<PipedProcess>> StartPiped(const std::string&,
                                                   const std::vector<std::string>&) override {
    return MakeError("no se ejecuta nada aquí");
  }
};

// Only the first character decides: "//server/share/l.png" passes by its leading slash, while
// "C:\\logo.png" fails because it starts with a letter.
TEST(PosixPathRules, AbsolutePaths) {
  struct Case {
    const char* path;
    bool absolute;
  } cases[] = {
      {"/logo.png", true},
      {"//server/share/l.png", true},
      {"C:\\logo.png", false},
      {"\\logo.png", false},
      {"logo.png", false},
      {"./logo.png", false},
      {"", false},
  };
  TablePathRunner runner;
  auto rules = MakePosixPathRules(runner);
  for (const Case& c : cases) {
    EXPECT_EQ(rules->IsAbsolute(c.path), c.absolute) << c.path;
  }
}

TEST(PosixPathRules, FileUrlsOfAbsolutePaths) {
  TablePathRunner runner;
  auto rules = MakePosixPathRules(runner);
  EXPECT_EQ(rules->FileUrl("/home/ana/.local/share/Corvane/tmp/ab.html"),
            "file:///home/ana/.local/share/Corvane/tmp/ab.html");
  // Encoding goes byte by byte: é is two bytes in UTF-8 and gives %C3%A9, the space gives %20 and
  // the backslash %5C, while the slashes stay as separators.
  EXPECT_EQ(rules->FileUrl("/home/José/a b\\c.html"), "file:///home/Jos%C3%A9/a%20b%5Cc.html");
  // A relative data folder ($APPDATA set to one) is taken from the working folder.
  EXPECT_EQ(rules->FileUrl("Corvane/tmp/t.html"),
            "file://" + (std::filesystem::current_path() / "Corvane/tmp/t.html").string());
}

TEST(PosixPathRules, BrowsersByNameInPath) {
  TablePathRunner runner;
  runner.in_path = {{"microsoft-edge", "/opt/edge/microsoft-edge"}, {"chromium", "/usr/bin/chromium"}};
  auto rules = MakePosixPathRules(runner);
  EXPECT_EQ(rules->BrowserLocations(),
            (std::vector<std::string>{"/usr/bin/chromium", "/opt/edge/microsoft-edge"}));
  // The search goes on after chromium is found, and the two names that are missing leave no gap in
  // the result.
  EXPECT_EQ(runner.looked_up, (std::vector<std::string>{"chromium", "google-chrome", "google-chrome-stable",
                                                        "microsoft-edge"}));
}

TEST(PosixPathRules, TheHeadlessShellBesideTheBrowserIsKeptWithTheSystemsHinting) {
  testing::TempDir dir;
  auto program = [&](const std::string& name, std::filesystem::perms perms) {
    const std::string path = dir.Write(name, "#!/bin/sh\n");
    std::filesystem::permissions(path, perms);
    return path;
  };
  const auto runnable = std::filesystem::perms::owner_all;
  // With no execute bit set for anyone, access with X_OK fails even for root, so the test holds in
  // a container too.
  const auto readable = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  const std::string chromium = program("chromium", runnable);
  const std::string shell = program("chromium-headless-shell", runnable);
  // Chrome gets no shell file at all, which covers the missing case; Edge below covers the one
  // that cannot be run.
  const std::string chrome = program("google-chrome", runnable);
  const std::string edge = program("microsoft-edge", runnable);
  program("microsoft-edge-headless-shell", readable);

  TablePathRunner runner;
  auto rules = MakePosixPathRules(runner);
  const std::optional<std::string> hinting = DefaultFontHinting();
  // Without a hinting value KeptBrowser gives back the browser itself, so the expectations on the
  // shell need one from this system.
  ASSERT_TRUE(hinting.has_value());
  const BrowserCommand kept = rules->KeptBrowser(chromium);
  EXPECT_EQ(kept.program, shell);
  EXPECT_EQ(kept.args, std::vector<std::string>{"--font-render-hinting=" + *hinting});
  // No shell beside it, or one that cannot be run: the browser itself.
  for (const std::string& browser : {chrome, edge}) {
    const BrowserCommand itself = rules->KeptBrowser(browser);
    EXPECT_EQ(itself.program, browser);
    EXPECT_TRUE(itself.args.empty());
  }
}

}  // namespace
}  // namespace corvane::platform
