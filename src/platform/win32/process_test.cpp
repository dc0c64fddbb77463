/*
 * Runs a helper program through the real runner and checks what comes back: output, exit code,
 * timeout, error text, and which processes and handles are left or passed on. The helper's first
 * argument selects what it does. Where it reports through a file, that file is removed before the
 * run, so that old content cannot satisfy the test.
 */
#include "platform/win32/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/win32/test_child.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::string Child() { return Narrow(testing::TestChildPath().native()); }

std::filesystem::path TempFile(const wchar_t* name) { return std::filesystem::temp_directory_path() / name; }

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WindowsProcessTest, CapturesOutputAndErrorTogetherAndTheExitCode) {
  auto runner = MakeWindowsProcessRunner();
  Result<ProcessOutcome> run = runner->Run(Child(), {"echo", "hola", "7"}, seconds(60));
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_FALSE(run.value().timed_out);
  EXPECT_EQ(run.value().exit_code, 7);
  // Both streams share one pipe, so their texts arrive joined with nothing between them.
  EXPECT_EQ(run.value().output, "holaerr");
}

TEST(WindowsProcessTest, TheProgramMayWriteFilesWherePathsHaveSpaces) {
  // The space tests the quoting of the argument, and the ñ its conversion to wide text and back.
  const std::filesystem::path shot = TempFile(L"corvane shot ñ.png");
  std::filesystem::remove(shot);
  auto runner = MakeWindowsProcessRunner();
  Result<ProcessOutcome> run = runner->Run(Child(), {"write", Narrow(shot.native()), "PNG"}, seconds(60));
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_EQ(run.value().exit_code, 0);
  EXPECT_EQ(ReadAll(shot), "PNG");
  std::filesystem::remove(shot);
}

TEST(WindowsProcessTest, AHangingProgramIsKilledAtTheDeadline) {
  auto runner = MakeWindowsProcessRunner();
  Result<ProcessOutcome> run = runner->Run(Child(), {"hang"}, milliseconds(300));
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_TRUE(run.value().timed_out);
  // Run reports -1 when the wait timed out, as the program gave no exit code of its own.
  EXPECT_EQ(run.value().exit_code, -1);
}

// The program's own child is in the same job and goes with it.
TEST(WindowsProcessTest, WhatTheProgramStartedIsKilledToo) {
  const std::filesystem::path pid_file = TempFile(L"corvane-grandchild.pid");
  std::filesystem::remove(pid_file);
  auto runner = MakeWindowsProcessRunner();
  // Long enough for the child to start its own under a loaded wine, which it
  // reports before it hangs; the test does not depend on how long that takes.
  Result<ProcessOutcome> run = runner->Run(Child(), {"spawn-hang", Narrow(pid_file.native())}, seconds(20));
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_TRUE(run.value().timed_out);
  // An empty file makes stoul throw, so the test fails if the grandchild never reported itself.
  const DWORD pid = static_cast<DWORD>(std::stoul(ReadAll(pid_file)));
  HANDLE grandchild = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (grandchild != nullptr) {
    // An ended process can still be opened while something holds a handle to it, so opening it
    // proves nothing. Its handle is signalled once it has ended, and a wait of 0 tells that at
    // once.
    EXPECT_EQ(::WaitForSingleObject(grandchild, 0), WAIT_OBJECT_0) << "the grandchild still runs";
    ::CloseHandle(grandchild);
  }
  std::filesystem::remove(pid_file);
}

// An inheritable handle of the agent's (a socket or a file) stays out of the child.
TEST(WindowsProcessTest, TheChildInheritsNoHandleOfTheAgent) {
  // TRUE makes the handle inheritable; without it the test would pass whatever the runner did.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE file = ::CreateFileW(TempFile(L"corvane-inherit.txt").c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  auto runner = MakeWindowsProcessRunner();
  // The same number could belong to an unrelated handle in the child, so the file's name goes
  // along with it.
  Result<ProcessOutcome> run = runner->Run(
      Child(), {"handle", std::to_string(reinterpret_cast<std::uintptr_t>(file)), "corvane-inherit.txt"},
      seconds(60));
  ::CloseHandle(file);
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_EQ(run.value().exit_code, 0) << "the child holds the agent's file handle";
}

TEST(WindowsProcessTest, AMissingProgramIsAnErrorNamingIt) {
  auto runner = MakeWindowsProcessRunner();
  Result<ProcessOutcome> run = runner->Run("C:\\no such folder\\browser.exe", {}, seconds(5));
  ASSERT_FALSE(run.ok());
  // Searching back from position 0 can only match at the start, so this compares the prefix and
  // leaves the system's own text after it open.
  EXPECT_EQ(
      run.error().message.rfind("no se pudo ejecutar C:\\no such folder\\browser.exe: CreateProcess: ", 0),
      0u)
      << run.error().message;
}

TEST(WindowsProcessTest, FindInPathFindsWindowsOwnPrograms) {
  auto runner = MakeWindowsProcessRunner();
  // The name has no extension, so this also covers the .exe that the search adds.
  EXPECT_NE(runner->FindInPath("cmd"), "");
  EXPECT_EQ(runner->FindInPath("no-such-program-corvane"), "");
}

}  // namespace
}  // namespace corvane::platform
