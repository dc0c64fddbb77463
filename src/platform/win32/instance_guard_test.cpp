/*
 * Checks a named-mutex guard across processes: a child started with "guard" and a name answers by
 * its exit code, 0 when the name was free and 1 when it was taken.
 */
#include "platform/win32/instance_guard.h"

#include <gtest/gtest.h>

#include "platform/win32/process.h"
#include "testing/win32/test_child.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

int GuardInAnotherProcess(const std::string& name) {
  auto runner = MakeWindowsProcessRunner();
  Result<ProcessOutcome> run =
      runner->Run(Narrow(testing::TestChildPath().native()), {"guard", name}, std::chrono::seconds(60));
  EXPECT_TRUE(run.ok()) << run.error().message;
  // -1 matches neither expected answer, so a failed run cannot pass.
  return run.ok() ? run.value().exit_code : -1;
}

TEST(MutexGuardTest, AnotherProcessSeesTheGuardTakenOnlyWhileItIsHeld) {
  const std::string name = "Global\\CorvaneTest-" + std::to_string(::GetCurrentProcessId());
  EXPECT_EQ(GuardInAnotherProcess(name), 0) << "nobody holds it yet";
  auto guard = MakeMutexGuard(name);
  // Asking also creates the mutex, so this call takes the name.
  EXPECT_FALSE(guard->AlreadyRunning());
  EXPECT_EQ(GuardInAnotherProcess(name), 1);
  EXPECT_EQ(GuardInAnotherProcess(name + "-other"), 0);
}

}  // namespace
}  // namespace corvane::platform
