/*
 * Runs real shell children to check the two message channels and how a child is ended. Output is
 * gathered through ReadAll, since one Read may return part of a message, or nothing when its
 * timeout passes.
 */
#include "platform/posix/piped_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "testing/posix/processes.h"

namespace corvane::platform {
namespace {

using std::chrono::milliseconds;

// Reads until want bytes have come or the program closes its end.
std::string ReadAll(PipedProcess& p, std::size_t want) {
  std::string got;
  // At most 500 reads of 100 ms, some 50 seconds, so a silent child can't hang the test.
  for (int i = 0; i < 500 && got.size() < want; ++i) {
    Result<std::string> r = p.Read(milliseconds(100));
    if (!r.ok()) break;
    got += r.value();
  }
  return got;
}

TEST(PipedProcess, TheProgramReadsDescriptorThreeAndWritesDescriptorFour) {
  // Its standard streams lead elsewhere: only the message pipes carry data.
  Result<std::unique_ptr<PipedProcess>> p = StartPipedProcess(
      "/bin/sh", {"-c", "echo noise; echo noise >&2; dd bs=1 count=18 <&3 2>/dev/null | tr a-z A-Z >&4"});
  ASSERT_TRUE(p.ok()) << p.error().message;
  // Each message is 8 characters and a NUL, 18 bytes in all, which is the count dd stops at.
  const std::string message = std::string("{\"id\":1}") + '\0' + "{\"id\":2}" + '\0';
  ASSERT_TRUE(p.value()->Write(message).ok());
  EXPECT_EQ(ReadAll(*p.value(), message.size()), std::string("{\"ID\":1}") + '\0' + "{\"ID\":2}" + '\0');
}

TEST(PipedProcess, ReadFailsOnceTheProgramHasEnded) {
  Result<std::unique_ptr<PipedProcess>> p = StartPipedProcess("/bin/sh", {"-c", "printf last >&4"});
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(ReadAll(*p.value(), 100), "last");
  EXPECT_FALSE(p.value()->Read(milliseconds(100)).ok());
}

TEST(PipedProcess, StopKillsAProgramThatDoesNotEndAndWhatItStarted) {
  Result<std::unique_ptr<PipedProcess>> p =
      StartPipedProcess("/bin/sh", {"-c", "sleep 600 & echo $! >&4; trap '' HUP PIPE; sleep 600"});
  ASSERT_TRUE(p.ok()) << p.error().message;
  const std::string child = ReadAll(*p.value(), 2);
  // Taken before Stop, which sets the id to -1.
  const long shell = p.value()->Id();
  ASSERT_GT(shell, 0);
  p.value()->Stop(milliseconds(100));
  // Signal 0 only asks whether the process exists; Stop has already reaped the shell.
  EXPECT_EQ(::kill(static_cast<pid_t>(shell), 0), -1);
  // The helper was in the program's process group and went with it.
  ASSERT_FALSE(child.empty());
  // Stop waits for the shell alone, so the helper may need a moment more to vanish.
  EXPECT_TRUE(testing::WaitUntilGone(std::stoi(child)));
}

TEST(PipedProcess, AProgramThatCannotStartIsAnError) {
  Result<std::unique_ptr<PipedProcess>> p = StartPipedProcess("/nonexistent/browser", {});
  ASSERT_FALSE(p.ok());
  EXPECT_NE(p.error().message.find("/nonexistent/browser"), std::string::npos);
}

}  // namespace
}  // namespace corvane::platform
