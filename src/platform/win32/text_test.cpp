/*
 * Checks both outcomes of each error text function: a code with a message gives that text, and one
 * without gives "error " and its decimal number.
 */
#include "platform/win32/text.h"

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
#include "testing/win32/under_wine.h"

namespace corvane::platform {
namespace {

TEST(SystemErrorText, IsTheSystemsTextOrTheCode) {
  const std::string known = SystemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(known.empty());
  EXPECT_NE(known.rfind("error ", 0), 0u) << known;
  EXPECT_NE(known.back(), '\n');
  EXPECT_NE(known.back(), '\r');
  // Bit 29 is set, which Windows reserves for application codes, so the system has no text for it.
  EXPECT_EQ(SystemErrorText(0x2FFFFFFF), "error 805306367");
}

TEST(NtStatusText, IsNtdllsTextOrTheStatus) {
  const std::string known = NtStatusText(static_cast<long>(0xC000000DL));  // STATUS_INVALID_PARAMETER
  if (testing::UnderWine()) {
    // Wine's ntdll holds no message texts.
    EXPECT_EQ(known, "error -1073741811");
  } else {
    EXPECT_FALSE(known.empty());
    EXPECT_NE(known.rfind("error ", 0), 0u) << known;
    EXPECT_NE(known.back(), '\n');
  }
  // 0xC0FFFFFF read as a signed 32-bit long is -1056964609.
  EXPECT_EQ(NtStatusText(static_cast<long>(0xC0FFFFFFL)), "error -1056964609");
}

}  // namespace
}  // namespace corvane::platform
