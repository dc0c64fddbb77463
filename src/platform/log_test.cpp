/*
 * Checks what LogSafe escapes and where it cuts, how Logger adds to a file, and the form of a
 * nonce. The Logger test works on a real file in the system's temporary folder and removes it at
 * the end.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/nonce.h"
#include "testing/system_env.h"

namespace corvane::platform {
namespace {

TEST(LogSafe, EscapesControlsAndCaps) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"print -> ok", "print -> ok"},
      {"a\nfake line", "a\\x0afake line"},
      {"tab\there\r", "tab\\x09here\\x0d"},
      {"back\\slash", "back\\\\slash"},
      {"ñandú", "ñandú"},
      {"next\u0085line", "next\\u0085line"},
      {"line\u2028sep", "line\\u2028sep"},
      {"para\u2029sep", "para\\u2029sep"},
      {"\u202eevil\u202c", "\\u202eevil\\u202c"},
      {"\u2066isolate\u2069", "\\u2066isolate\\u2069"},
      {"bad\xff", "bad\\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogSafe(c.in), c.want);
  EXPECT_EQ(LogSafe(std::string(300, 'x'), 200), std::string(200, 'x') + "…[cortado]");
  // The cap counts characters, not bytes: two "ñ" are four bytes.
  EXPECT_EQ(LogSafe("ñññ", 2), "ññ…[cortado]");
  // A value of just the cap's length gets no mark, as the cap is checked only when another
  // character follows.
  EXPECT_EQ(LogSafe(std::string(200, 'y'), 200), std::string(200, 'y'));
}

TEST(Logger, AppendsStampedLines) {
  const auto path =
      std::filesystem::temp_directory_path() / ("log-" + NewNonce(testing::SystemEnv()) + ".log");
  {
    // The temporary stream closes at the end of this statement, so its line is in the file before
    // the Logger opens it.
    std::ofstream(path) << "earlier\n";
    Logger log;
    ASSERT_TRUE(log.OpenFile(testing::SystemEnv(), path.string()));
    log.Line("one");
    log.Line("two");
  }
  std::string l0, l1, l2;
  {
    // Closed before the removal, which Windows refuses for an open file.
    std::ifstream in(path);
    std::getline(in, l0);
    std::getline(in, l1);
    std::getline(in, l2);
  }
  EXPECT_EQ(l0, "earlier");
  EXPECT_TRUE(std::regex_match(l1, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d one)"))) << l1;
  EXPECT_TRUE(std::regex_match(l2, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d two)"))) << l2;
  std::filesystem::remove(path);
}

TEST(Logger, UnopenablePathFails) {
  Logger log;
  EXPECT_FALSE(log.OpenFile(testing::SystemEnv(), "/nonexistent-folder-for-test/agent.log"));
}

TEST(Nonce, ThirtyTwoLowerHexCharsAndFresh) {
  const std::string a = NewNonce(testing::SystemEnv()), b = NewNonce(testing::SystemEnv());
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}"))) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace corvane::platform
