/*
 * Exercises the instance guard across real processes: this one holds the mutex while a child,
 * started by GuardInAnotherProcess, tries the same name and answers through its exit code.
 */
#include "platform/win32/instance_guard.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/win32/process.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"
#include "testing/wait_until.h"
#include "testing/win32/test_child.h"

namespace corvane::platform {
namespace {

// A child that could not be run gives -1, distinct from the 0 (free) and 1 (taken) the tests
// expect.
int GuardInAnotherProcess(const std::string& name) {
  auto runner = MakeWindowsProcessRunner();
  Result<ProcessOutcome> run =
      runner->Run(Narrow(testing::TestChildPath().native()), {"guard", name}, std::chrono::seconds(60));
  EXPECT_TRUE(run.ok()) << run.error().message;
  return run.ok() ? run.value().exit_code : -1;
}

TEST(MutexGuardTest, AnotherProcessSeesTheGuardTakenOnlyWhileItIsHeld) {
  // The process id keeps concurrent test runs from sharing a mutex.
  const std::string name = "Global\\CorvaneTest-" + std::to_string(::GetCurrentProcessId());
  EXPECT_EQ(GuardInAnotherProcess(name), 0) << "nobody holds it yet";
  auto guard = MakeMutexGuard(name);
  // This call creates the mutex; MakeMutexGuard alone only stores the name.
  EXPECT_FALSE(guard->AlreadyRunning());
  EXPECT_EQ(GuardInAnotherProcess(name), 1);
  EXPECT_EQ(GuardInAnotherProcess(name + "-other"), 0);
}

TEST(MutexGuardTest, ALaterStartKnocksOnTheHolder) {
  const std::string name = "Global\\CorvaneKnock-" + std::to_string(::GetCurrentProcessId());
  auto guard = MakeMutexGuard(name);
  ASSERT_FALSE(guard->AlreadyRunning());
  std::atomic<int> knocks{0};
  guard->ListenForKnocks([&knocks] { ++knocks; });
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(GuardInAnotherProcess(name), 1);
    // Each knock is awaited before the next, as the auto-reset event would merge two quick ones
    // into one.
    EXPECT_TRUE(testing::WaitUntil([&] { return knocks == n; })) << knocks;
  }
  // Destruction joins the listener thread, so the count checked next is final.
  guard.reset();  // stops the listener
  EXPECT_EQ(knocks, 2);
}

}  // namespace
}  // namespace corvane::platform
