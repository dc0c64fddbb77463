/*
 * Checks loading, merging and decoding of the settings against real files in temporary folders.
 * Most tests are tables whose rows give the text of the two files and the values expected
 * afterwards; Load writes those files, runs LoadConfig on a fresh Config and hands back the result
 * with the data folder's file. Tests that need two loads in one folder, or the folder's own path,
 * set it up themselves. Decoding is also called directly where a merge would hide the outcome, as
 * with unset markers and error messages.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/fake_platform.h"
#include "testing/system_env.h"

namespace corvane::config {
namespace {

// Compared as exact text, so key order, two-space indentation and the missing final newline all
// matter. A new setting has to be added here and in UnsetConfigFileText at the same position.
constexpr char kDefaultFile[] =
    "{\n"
    "  \"allowed_origins\": [],\n"
    "  \"logo\": null,\n"
    "  \"width_dots\": null,\n"
    "  \"retry_every_seconds\": null,\n"
    "  \"max_age_hours\": null,\n"
    "  \"browser_path\": null,\n"
    "  \"html_browser_idle_seconds\": null,\n"
    "  \"log_timings\": null,\n"
    "  \"ports\": null\n"
    "}";

struct Loaded {
  Config cfg;
  std::string data_file;  // the data folder's config.json afterwards
};

// The absolute-path rule the tests load with: a leading "/".
bool LeadingSlash(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Loads with the given files ("-" leaves a file out) under a fresh folder.
Loaded Load(const std::string& exe_file, const std::string& data_file) {
  testing::TempDir dir;
  if (exe_file != "-") dir.Write("exe/config.json", exe_file);
  if (data_file != "-") dir.Write("data/config.json", data_file);
  // The data folder has to be there even when no data file is given, since LoadConfig then writes
  // one into it.
  testing::SystemEnv().MakeFolders(dir.path() + "/data");
  Loaded out;
  LoadConfig(testing::SystemEnv(), out.cfg, dir.path() + "/exe", dir.path() + "/data", LeadingSlash);
  // Read back while the temporary folder is still in scope, so the result carries the file's
  // content and not a path into it.
  out.data_file = dir.Read("data/config.json");
  return out;
}

// Each row isolates one merge rule. In "data wins over exe" the width goes from 576 to 384 to 512,
// the retry stays at the 5 that only the first file sets, and the age keeps its built-in 24.
TEST(LoadConfig, MergesBothFiles) {
  struct Case {
    const char* name;
    std::string exe, data;
    std::vector<std::string> origins;
    std::int64_t width, retry, age;
    std::string browser;
  } cases[] = {
      {"no files", "-", "-", {}, 576, 15, 24, ""},
      {"data wins over exe",
       R"({"width_dots":384,"retry_every_seconds":5})",
       R"({"width_dots":512})",
       {},
       512,
       5,
       24,
       ""},
      {"zero and negative do not set",
       R"({"width_dots":384})",
       R"({"width_dots":0,"retry_every_seconds":-3,"max_age_hours":0})",
       {},
       384,
       15,
       24,
       ""},
      {"no upper bound", "-", R"({"width_dots":5000,"retry_every_seconds":1})", {}, 5000, 1, 24, ""},
      {"patterns accumulate, duplicates kept",
       R"({"allowed_origins":["https://a","https://b"]})",
       R"({"allowed_origins":["https://b"]})",
       {"https://a", "https://b", "https://b"},
       576,
       15,
       24,
       ""},
      {"null origins add nothing", R"({"allowed_origins":null})", "-", {}, 576, 15, 24, ""},
      {"keys in other letter case", "-", R"({"WIDTH_DOTS":300,"Browser_Path":"/b"})", {}, 300, 15, 24, "/b"},
      {"a wrongly typed value rejects the whole file",
       R"({"allowed_origins":["https://x"],"width_dots":384})",
       R"({"allowed_origins":["https://y"],"width_dots":"576"})",
       {"https://x"},
       384,
       15,
       24,
       ""},
      {"damaged data file ignored", R"({"max_age_hours":2})", "{", {}, 576, 15, 2, ""},
      {"empty data file ignored", R"({"max_age_hours":2})", "", {}, 576, 15, 2, ""},
      {"non-object file ignored", "[1]", "-", {}, 576, 15, 24, ""},
      // Refused as the parser reads it, without building 32 MB of nesting.
      {"a file nested past the parser's limit ignored",
       R"({"max_age_hours":2})",
       R"({"width_dots":384,"x":)" + std::string(16u << 20, '[') + std::string(16u << 20, ']') + "}",
       {},
       576,
       15,
       2,
       ""},
  };
  for (const Case& c : cases) {
    Loaded l = Load(c.exe, c.data);
    EXPECT_EQ(l.cfg.AllowedOrigins, c.origins) << c.name;
    EXPECT_EQ(l.cfg.WidthDots, c.width) << c.name;
    EXPECT_EQ(l.cfg.RetryEverySeconds, c.retry) << c.name;
    EXPECT_EQ(l.cfg.MaxAgeHours, c.age) << c.name;
    EXPECT_EQ(l.cfg.BrowserPath, c.browser) << c.name;
    // Rows with "-" are left out because LoadConfig creates the file there. In the others even
    // damaged or empty text must come back unchanged, so a person's broken edit is not lost.
    if (c.data != "-") {
      EXPECT_EQ(l.data_file, c.data) << c.name << ": an existing file is never rewritten";
    }
  }
}

// Zero has to count as a value here, unlike for the width, retry and age settings, so the unset
// marker is -1. In the last row the data file's -1 fails the >= 0 test and the 45 from the first
// file stays.
TEST(LoadConfig, BrowserIdleSecondsZeroTurnsTheWarmBrowserOff) {
  struct Case {
    const char* name;
    std::string exe, data;
    std::int64_t idle;
  } cases[] = {
      {"absent keeps the default", "-", R"({"width_dots":384})", 300},
      {"zero is a value", R"({"html_browser_idle_seconds":60})", R"({"html_browser_idle_seconds":0})", 0},
      {"data wins over exe", R"({"html_browser_idle_seconds":0})", R"({"html_browser_idle_seconds":30})", 30},
      {"negative does not set", R"({"html_browser_idle_seconds":45})", R"({"html_browser_idle_seconds":-1})",
       45},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.exe, c.data).cfg.HtmlBrowserIdleSeconds, c.idle) << c.name;
}

// The setting has three states: unset, true and false. The false in the third row must replace the
// true before it, while the null in the second must not.
TEST(LoadConfig, LogTimingsIsOffUnlessSetTrue) {
  struct Case {
    const char* name;
    std::string exe, data;
    bool on;
  } cases[] = {
      {"absent is off", "-", R"({"width_dots":384})", false},
      {"null sets nothing", R"({"log_timings":true})", R"({"log_timings":null})", true},
      {"data wins over exe", R"({"log_timings":true})", R"({"log_timings":false})", false},
      {"set beside the executable", R"({"log_timings":true})", "-", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.exe, c.data).cfg.LogTimings.value_or(false), c.on) << c.name;
}

// The created file sets nothing, whatever the file beside the executable
// holds: it reads as a record with every field empty.
TEST(LoadConfig, CreatesAFileThatSetsNothing) {
  // With neither file present, the created text must already be the full list of unset keys.
  EXPECT_EQ(Load("-", "-").data_file, kDefaultFile);
  // The values differ from the built-in ones on purpose. Had the created file held a default such
  // as 576, the second merge would put it over the 384 given here. The logo starts with "/", so
  // LeadingSlash keeps it from being joined to a folder.
  Loaded l =
      Load(R"({"allowed_origins":["https://a"],"width_dots":384,"retry_every_seconds":30,)"
           R"("max_age_hours":48,"logo":"/l.png","browser_path":"/opt/b","html_browser_idle_seconds":0})",
           "-");
  // The created file must not pick up the values beside the executable either, or a later change
  // to those would be hidden by the copy.
  EXPECT_EQ(l.data_file, kDefaultFile);
  EXPECT_EQ(l.cfg.WidthDots, 384);
  EXPECT_EQ(l.cfg.RetryEverySeconds, 30);
  EXPECT_EQ(l.cfg.MaxAgeHours, 48);
  EXPECT_EQ(l.cfg.Logo, "/l.png");
  EXPECT_EQ(l.cfg.BrowserPath, "/opt/b");
  EXPECT_EQ(l.cfg.HtmlBrowserIdleSeconds, 0);
  EXPECT_EQ(l.cfg.AllowedOrigins, std::vector<std::string>{"https://a"});
  // Decoded without a merge to see the markers themselves: 0 for the width and -1 for the idle
  // time, where 0 would mean a chosen value.
  Result<Config> unset = DecodeConfig(kDefaultFile);
  ASSERT_TRUE(unset.ok());
  EXPECT_EQ(unset->WidthDots, 0);
  EXPECT_EQ(unset->HtmlBrowserIdleSeconds, -1);
  EXPECT_TRUE(unset->Logo.empty() && unset->BrowserPath.empty() && unset->AllowedOrigins.empty());
}

// An installer's values take effect at every start, the first one's and a
// later roll-out's alike; a value a person wrote in the data folder wins over
// both.
TEST(LoadConfig, ARollOutTakesEffectWhereTheAgentRanBefore) {
  struct Case {
    const char* name;
    std::string person;  // what a person writes into the created file; empty: nothing
    std::int64_t width, retry;
  } cases[] = {
      {"nobody edited the data folder's file", "", 512, 10},
      {"a person's own width stays", R"({"width_dots": 300})", 300, 10},
  };
  for (const Case& c : cases) {
    // Both loads have to share one folder, which Load cannot offer because it makes a new one at
    // each call.
    testing::TempDir dir;
    const std::string exe = dir.path() + "/exe", data = dir.path() + "/data";
    testing::SystemEnv().MakeFolders(data);
    dir.Write("exe/config.json", R"({"width_dots":384,"retry_every_seconds":30})");
    Config first;
    LoadConfig(testing::SystemEnv(), first, exe, data, LeadingSlash);
    EXPECT_EQ(first.WidthDots, 384) << c.name;
    // Written after the first load, so it replaces the file that load created, as a person's edit
    // would.
    if (!c.person.empty()) dir.Write("data/config.json", c.person);
    dir.Write("exe/config.json", R"({"width_dots":512,"retry_every_seconds":10})");  // the roll-out
    // A new Config stands for a new start: it begins from the built-in values, not from what the
    // first load left. With a person's 300 in place, the width goes 576, 512, 300, while the retry
    // goes 15, 10 and stays there because that person's file does not name it.
    Config later;
    LoadConfig(testing::SystemEnv(), later, exe, data, LeadingSlash);
    EXPECT_EQ(later.WidthDots, c.width) << c.name;
    EXPECT_EQ(later.RetryEverySeconds, c.retry) << c.name;
  }
}

// Covers the accepted forms, a range and a single port, and then the refused ones, which must
// leave the built-in five ports. "65535-65536" has a valid start and fails on its second half
// alone.
TEST(LoadConfig, PortsNameARangeAndTheDataFolderWins) {
  const struct {
    const char* exe;
    const char* data;
    std::vector<int> ports;
  } cases[] = {
      {"-", "-", {8765, 8766, 8767, 8768, 8769}},
      {R"({"ports":"8765-8799"})", "-",
       [] {
         // Both ends are included, which makes 35 ports.
         std::vector<int> p;
         for (int n = 8765; n <= 8799; ++n) p.push_back(n);
         return p;
       }()},
      {R"({"ports":"8765-8799"})", R"({"ports":"9000-9001"})", {9000, 9001}},
      {R"({"ports":"9100"})", R"({"ports":null})", {9100}},
      // A value that is not a range leaves its file out, as any wrong value does.
      {R"({"ports":"9000-8000","width_dots":384})", "-", {8765, 8766, 8767, 8768, 8769}},
      {R"({"ports":"0-3"})", "-", {8765, 8766, 8767, 8768, 8769}},
      {R"({"ports":"65535-65536"})", "-", {8765, 8766, 8767, 8768, 8769}},
      {R"({"ports":"8000-9000"})", "-", {8765, 8766, 8767, 8768, 8769}},  // 1001 ports
      {R"({"ports":[8765,8769]})", "-", {8765, 8766, 8767, 8768, 8769}},
      {R"({"ports":"87a5"})", "-", {8765, 8766, 8767, 8768, 8769}},
  };
  for (const auto& c : cases) {
    const Loaded l = Load(c.exe, c.data);
    EXPECT_EQ(Ports(l.cfg), c.ports) << c.exe << " " << c.data;
  }
  // The width beside the bad range is valid, yet it must be dropped too, leaving 576 and not 384.
  EXPECT_EQ(Load(R"({"ports":"9000-8000","width_dots":384})", "-").cfg.WidthDots, 576);
  // MergeConfig discards the error, so the message can only be checked by decoding directly. It
  // also pins the limit of 1000 that the text takes from kMaxPorts.
  const Result<Config> wrong = DecodeConfig(R"({"ports":"x"})");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message,
            "ports: se esperaba \"primero-último\" entre 1 y 65535, como \"8765-8769\", con 1000 puertos "
            "como mucho");
}

// The logo is named in the data folder's file but resolved against the executable's folder. That
// folder is not created here, which shows that the join works on the path text alone and needs
// nothing on disk.
TEST(LoadConfig, RelativeLogoJoinsTheExecutablesFolder) {
  testing::TempDir dir;
  dir.Write("data/config.json", R"({"logo":"logo.png"})");
  Config cfg;
  LoadConfig(testing::SystemEnv(), cfg, dir.path() + "/exe", dir.path() + "/data", LeadingSlash);
  // Compared as paths: Windows joins with a backslash.
  EXPECT_EQ(std::filesystem::u8path(cfg.Logo), std::filesystem::u8path(dir.path()) / "exe" / "logo.png");

  // An absolute path must come through exactly as written, so this one is compared as a plain
  // string.
  Config abs;
  dir.Write("data/config.json", R"({"logo":"/srv/logo.png"})");
  LoadConfig(testing::SystemEnv(), abs, dir.path() + "/exe", dir.path() + "/data", LeadingSlash);
  EXPECT_EQ(abs.Logo, "/srv/logo.png");
}

}  // namespace
}  // namespace corvane::config
