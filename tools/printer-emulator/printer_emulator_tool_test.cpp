// The printer emulator as tests and developers run it: a binary steered by
// its options and by an answers file it reads at every query.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "printer/network_status.h"
#include "printer/transports.h"
#include "testing/fake_platform.h"
#include "testing/posix/peers.h"
#include "testing/system_env.h"

namespace corvane::emulator {
namespace {

using testing::EmulatorProcess;

// The emulator writes its files as bytes arrive.
std::string WaitFor(const std::string& path, const std::string& want) {
  // Only the length of want is used here, so the caller still has to compare the text that comes
  // back.
  return testing::WaitForFileSize(path, want.size());
}

TEST(PrinterEmulatorTool, AnswersFromItsOptions) {
  testing::TempDir dir;
  const std::string queries = dir.path() + "/queries";
  testing::EmulatorProcess printer;
  ASSERT_TRUE(
      printer.Start({"--status", "1=16", "--status", "2=12", "--status", "4=0C", "--queries", queries}).ok());
  const printer::PrinterStatus s = printer::NetworkStatus(testing::SystemEnv(), "127.0.0.1", printer.port());
  EXPECT_EQ(s.State, "ok");
  EXPECT_EQ(s.Warning, "paper_low");
  EXPECT_EQ(WaitFor(queries, "1\n2\n4\n"), "1\n2\n4\n");
}

TEST(PrinterEmulatorTool, AnswersFileIsReadAtEveryQuery) {
  testing::TempDir dir;
  const std::string answers = dir.path() + "/answers";
  const std::string queries = dir.path() + "/queries";
  testing::EmulatorProcess printer;
  // The emulator starts before the answers file exists; it needs only the path, since the file is
  // read at each query.
  ASSERT_TRUE(printer.Start({"--answers", answers, "--queries", queries}).ok());

  dir.Write("answers", "# out of paper\n1=1E\n2=36\n4=72\n");
  printer::PrinterStatus s = printer::NetworkStatus(testing::SystemEnv(), "127.0.0.1", printer.port());
  EXPECT_EQ(s.State, "paper_out");

  // Now 2 has no line and the hex is in lower case. The missing answer neither stops the later
  // query nor hides what 1 and 4 report.
  dir.Write("answers", "1=1e\n4=12\n");
  s = printer::NetworkStatus(testing::SystemEnv(), "127.0.0.1", printer.port());
  EXPECT_EQ(s.State, "offline");
  EXPECT_EQ(s.Detail, "impresora fuera de línea");

  // No file: a device that keeps quiet. It is asked once, then left alone.
  std::remove(answers.c_str());
  s = printer::NetworkStatus(testing::SystemEnv(), "127.0.0.1", printer.port());
  EXPECT_EQ(s.State, "ok");
  EXPECT_EQ(s.Detail, "conectada (sin información de estado)");
  // Three rounds in one log: 1, 2, 4 with the full file; 1, 2, 4 again although 2 had no answer;
  // then a lone 1, because silence on the first query ends the round.
  EXPECT_EQ(WaitFor(queries, "1\n2\n4\n1\n2\n4\n1\n"), "1\n2\n4\n1\n2\n4\n1\n");
}

TEST(PrinterEmulatorTool, RecordsPrintedBytesButNotQueries) {
  testing::TempDir dir;
  const std::string record = dir.path() + "/received";
  testing::EmulatorProcess printer;
  ASSERT_TRUE(printer.Start({"--record", record, "--status", "1=16"}).ok());
  std::string data;
  // Every byte value, zero included, must survive. The 0x10 is followed by 0x11, so it looks like
  // the start of a query only until the next byte and is then recorded as data.
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  ASSERT_TRUE(printer::RawPrintNetwork(testing::SystemEnv(), "127.0.0.1", printer.port(), data).ok());
  // The literal is split because "\x01B" would be read as one hex escape. The bytes are A, the
  // query DLE EOT 1, B, and a last 0x10 that nothing follows.
  ASSERT_TRUE(printer::RawPrintNetwork(testing::SystemEnv(), "127.0.0.1", printer.port(),
                                       "A\x10\x04\x01"
                                       "B\x10")
                  .ok());
  // Both jobs land in one file: 256 bytes, then 3 of the second job's 6. Its unfinished 0x10
  // counts as data once the sender is done.
  EXPECT_EQ(WaitFor(record, data + "AB\x10"), data + "AB\x10");
}

TEST(PrinterEmulatorTool, Modes) {
  struct Case {
    const char* mode;
    const char* detail;
  } cases[] = {
      {"silent", "conectada (sin información de estado)"},
      {"refuse", "conectada (sin información de estado)"},
  };
  for (const Case& c : cases) {
    testing::EmulatorProcess printer;
    // A status answer is configured in both modes, yet the expected detail is that of a printer
    // without status: the mode wins.
    ASSERT_TRUE(printer.Start({"--mode", c.mode, "--status", "1=16"}).ok());
    const printer::PrinterStatus s =
        printer::NetworkStatus(testing::SystemEnv(), "127.0.0.1", printer.port());
    EXPECT_EQ(s.State, "ok") << c.mode;
    EXPECT_EQ(s.Detail, c.detail) << c.mode;
  }
}

TEST(PrinterEmulatorTool, RefusesBadOptions) {
  // The first list names its type so that the loop can deduce one for the others; args is a copy,
  // so the program's path can be put in front.
  for (std::vector<std::string> args : {std::vector<std::string>{"--status", "1=1"},
                                        {"--status", "x=16"},
                                        {"--mode", "asleep"},
                                        {"--port", "70000"},
                                        {"--width", "4"},
                                        {"--bind"},
                                        {"--bogus", "1"}}) {
    args.insert(args.begin(), testing::BuildPath("corvane-printer-emulator"));
    const testing::CommandOutcome out = testing::RunCommand(args);
    EXPECT_EQ(out.exit_code, 2) << args[1];
    EXPECT_NE(out.output.find("--help explica cada opción"), std::string::npos) << out.output;
  }
}

// --help gives every option a line of its own: the option (with its value's
// name), then what it does; and no line for an option that is not there.
TEST(PrinterEmulatorTool, HelpExplainsEachOptionInOneLine) {
  const testing::CommandOutcome help =
      testing::RunCommand({testing::BuildPath("corvane-printer-emulator"), "--help"});
  ASSERT_EQ(help.exit_code, 0);
  const std::vector<std::string> options = {"--bind",    "--port", "--status",      "--answers", "--record",
                                            "--queries", "--mode", "--stall-after", "--preview", "--width",
                                            "--serial",  "--baud", "--hold-file",   "-h, --help"};
  std::vector<std::string> option_lines;
  std::size_t start = 0;
  for (std::size_t end; (end = help.output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = help.output.substr(start, end - start);
    if (line.starts_with("  -")) option_lines.push_back(line);
  }
  // Fatal, because the loop below indexes option_lines by the positions of options.
  ASSERT_EQ(option_lines.size(), options.size()) << help.output;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& line = option_lines[i];
    EXPECT_TRUE(line.starts_with("  " + options[i] + " ")) << line;
    // Two spaces or more part the option from its explanation, a few words long.
    const std::size_t gap = line.find("  ", 2 + options[i].size());
    ASSERT_NE(gap, std::string::npos) << line;
    const std::size_t text = line.find_first_not_of(' ', gap);
    EXPECT_GE(line.size() - text, 20u) << line;
    // Sizes are in bytes, so an accented letter in UTF-8 counts as two.
    EXPECT_LE(line.size(), 101u) << "one line each: " << line;
  }
}

}  // namespace
}  // namespace corvane::emulator
