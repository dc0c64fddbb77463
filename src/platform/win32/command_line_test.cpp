/*
 * Checks the quoting twice over one table: against fixed expected strings, and by a round trip
 * through a real child process that records the arguments it received. The second test shows that
 * the expected strings also mean the right thing to the C runtime.
 */
#include "platform/win32/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/process.h"
#include "testing/win32/test_child.h"
#include "platform/win32/text.h"

namespace corvane::platform {
namespace {

struct QuoteCase {
  std::wstring arg;
  std::wstring quoted;
};

// Arguments the browser gets: paths with spaces, quotes, trailing backslashes.
const QuoteCase kCases[] = {
    {L"plain", L"plain"},
    {L"", L"\"\""},
    {L"C:\\Caja 1\\t.html", L"\"C:\\Caja 1\\t.html\""},
    {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
    {L"C:\\dir with space\\", L"\"C:\\dir with space\\\\\""},
    {L"back\\\\\"quote", L"\"back\\\\\\\\\\\"quote\""},
    {L"no\\space\\", L"no\\space\\"},
    {L"tab\there", L"\"tab\there\""},
};

TEST(QuoteArgumentTest, QuotesOnlyWhatNeedsIt) {
  for (const QuoteCase& c : kCases) EXPECT_EQ(QuoteArgument(c.arg), c.quoted) << Narrow(c.arg);
}

// The child's C runtime splits the command line back into the same arguments.
TEST(QuoteArgumentTest, ChildGetsEveryArgumentBackUnchanged) {
  const std::filesystem::path record = std::filesystem::temp_directory_path() / L"corvane-args-ñ.bin";
  // These first two arguments are for the helper program and are left out of expected.
  std::vector<std::string> args = {"args", Narrow(record.native())};
  std::string expected;
  for (const QuoteCase& c : kCases) {
    args.push_back(Narrow(c.arg));
    // A NUL after each argument keeps the boundaries visible: the empty argument still adds one
    // byte, and two arguments run together would not match.
    expected.append(Narrow(c.arg)).push_back('\0');
  }
  args.push_back("Caja ñ€");
  expected.append("Caja ñ€").push_back('\0');

  auto runner = MakeWindowsProcessRunner();
  Result<ProcessOutcome> run =
      runner->Run(Narrow(testing::TestChildPath().native()), args, std::chrono::seconds(60));
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_EQ(run.value().exit_code, 0) << run.value().output;
  std::ifstream in(record, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), expected);
  // Closed first, since Windows does not remove a file this stream still holds open.
  in.close();
  std::filesystem::remove(record);
}

}  // namespace
}  // namespace corvane::platform
