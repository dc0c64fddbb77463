/*
 * Checks that Windows failures reach callers with the right cause and text, first by handing codes
 * straight to WinError, then by making a real write fail.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/native_env.h"
#include "platform/win32/text.h"
#include "platform/win32/win_error.h"
#include "platform/win32/windows_api.h"
#include "testing/fake_platform.h"

namespace corvane::platform {
namespace {

// The last two codes have no cause of their own and must come out as kNone.
TEST(WinFiles, SystemErrorsCarryTheirCause) {
  struct Case {
    DWORD code;
    ErrorCause cause;
  } cases[] = {
      {ERROR_DISK_FULL, ErrorCause::kDiskFull},     {ERROR_HANDLE_DISK_FULL, ErrorCause::kDiskFull},
      {ERROR_WRITE_PROTECT, ErrorCause::kReadOnly}, {ERROR_ACCESS_DENIED, ErrorCause::kDenied},
      {ERROR_FILE_NOT_FOUND, ErrorCause::kNone},    {ERROR_SHARING_VIOLATION, ErrorCause::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Error e = WinError("MoveFileEx queue/a.json", c.code);
    EXPECT_EQ(e.cause, c.cause);
    // Expected text comes from SystemErrorText because Windows words its messages in the system's
    // language.
    EXPECT_EQ(e.system_text, SystemErrorText(c.code));
    EXPECT_EQ(e.message, "MoveFileEx queue/a.json: " + SystemErrorText(c.code));
  }
}

// A folder cannot be opened as a file to write: Windows denies it.
TEST(WinFiles, WritingOverAFolderIsDenied) {
  // The folder must exist first: otherwise the write would simply create a file of that name.
  testing::TempDir dir;
  std::filesystem::create_directories(std::filesystem::u8path(dir.path() + "/queue"));
  const Status st = NativeEnv().WriteFile(dir.path() + "/queue", "{}", 0644);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().cause, ErrorCause::kDenied) << st.message();
  EXPECT_EQ(st.error().system_text, SystemErrorText(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace corvane::platform
