#include "platform/posix/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "testing/fake_platform.h"
#include "testing/posix/processes.h"

namespace corvane::platform {
namespace {

using std::chrono::milliseconds;

TEST(PosixProcessRunner, CapturesOutputAndExitCode) {
  auto runner = MakePosixProcessRunner();
  Result<ProcessOutcome> r =
      runner->Run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, milliseconds(5000));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_FALSE(r->timed_out);
  EXPECT_NE(r->output.find("out\n"), std::string::npos);
  EXPECT_NE(r->output.find("err\n"), std::string::npos);
}

TEST(PosixProcessRunner, ArgumentsReachTheProgramUnchanged) {
  auto runner = MakePosixProcessRunner();
  const std::string tricky = "a b; $(rm -rf /) `x` \"q\" 'q' \n";
  Result<ProcessOutcome> r = runner->Run("/usr/bin/printf", {"%s", tricky}, milliseconds(5000));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->output, tricky);
}

TEST(PosixProcessRunner, DeadlineKillsTheProgramAndItsChildren) {
  testing::TempDir dir;
  const std::string pidfile = dir.path() + "/child.pid";
  auto runner = MakePosixProcessRunner();
  const auto start = std::chrono::steady_clock::now();
  // The deadline leaves the shell time to write the pid file on a loaded machine.
  Result<ProcessOutcome> r =
      runner->Run("/bin/sh", {"-c", "sleep 30 & echo $! > " + pidfile + "; wait"}, milliseconds(2000));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->timed_out);
  EXPECT_LT(took, std::chrono::seconds(7));
  int child = 0;
  std::ifstream(pidfile) >> child;
  ASSERT_GT(child, 0);
  // The grandchild was in the same process group and is gone (or a zombie being reaped).
  EXPECT_TRUE(testing::WaitUntilGone(child, milliseconds(1000)));
}

TEST(PosixProcessRunner, ProgramHoldsOnlyItsStandardDescriptors) {
  // Descriptors opened without close-on-exec, as a library may leave them.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  const int file = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(socket, 0);
  ASSERT_GE(file, 0);
  auto runner = MakePosixProcessRunner();
  // The shell lists its own open descriptors while it runs.
  Result<ProcessOutcome> r = runner->Run("/bin/sh", {"-c", "ls /proc/$$/fd"}, milliseconds(10000));
  ::close(socket);
  ::close(file);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->output, "0\n1\n2\n");
}

TEST(PosixProcessRunner, ProgramEndsWhenTheAgentDies) {
  testing::TempDir dir;
  const std::string pidfile = dir.path() + "/program.pid";
  // Orphans come to this test, so that it can see how the program ended.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t agent = ::fork();
  ASSERT_GE(agent, 0);
  if (agent == 0) {
    auto runner = MakePosixProcessRunner();
    [[maybe_unused]] const Result<ProcessOutcome> ended = runner->Run(
        "/bin/sh",
        {"-c", "echo $$ > " + pidfile + ".tmp && mv " + pidfile + ".tmp " + pidfile + " && exec sleep 60"},
        milliseconds(120000));
    ::_exit(0);
  }
  int program = 0;
  while (program == 0) {
    std::ifstream(pidfile) >> program;
    if (program == 0) std::this_thread::sleep_for(milliseconds(10));
  }
  ::kill(agent, SIGKILL);
  int status = 0;
  ::waitpid(agent, &status, 0);
  // Without the tie the program would sleep its full minute and exit 0.
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(PosixProcessRunner, MissingProgramIsAnError) {
  auto runner = MakePosixProcessRunner();
  EXPECT_FALSE(runner->Run("/nonexistent/program", {}, milliseconds(1000)).ok());
}

TEST(PosixProcessRunner, FindsProgramsInPath) {
  auto runner = MakePosixProcessRunner();
  EXPECT_EQ(runner->FindInPath("sh").empty(), false);
  EXPECT_EQ(runner->FindInPath("no-such-program-anywhere"), "");
}

TEST(PosixProcessRunner, KnowsWhetherItRunsAsRoot) {
  auto runner = MakePosixProcessRunner();
  Result<ProcessOutcome> id = runner->Run("/usr/bin/id", {"-u"}, milliseconds(5000));
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(runner->RunningAsRoot(), id->output == "0\n") << id->output;
}

}  // namespace
}  // namespace corvane::platform
