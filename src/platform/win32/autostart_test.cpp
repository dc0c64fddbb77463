/*
 * Checks the autostart switch against the current user's real registry. Each test takes a value
 * name of its own, drives the switch through it and reads the result back with direct registry
 * calls, so a mistake in the class cannot hide behind its own reading.
 */
#include "platform/win32/autostart.h"

#include <gtest/gtest.h>

#include "platform/win32/environment.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A value name of this test's own, removed when it ends.
class RunValue {
 public:
  // The process id keeps test programs running side by side apart. Deleting first clears a value
  // left by an earlier process that had the same id and died before its destructor ran.
  RunValue() : name_(L"CorvaneTest" + std::to_wstring(::GetCurrentProcessId())) { Delete(); }
  ~RunValue() { Delete(); }
  std::string name() const { return Narrow(name_); }

  // The value's type and data, read with the registry's own functions.
  bool Read(DWORD* type, std::wstring* text) const {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kRunKey, name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND, type, nullptr,
                       &size) != ERROR_SUCCESS) {
      return false;
    }
    // The first call gave the size in bytes. One character more than that leaves room for a final
    // NUL: 20 bytes make a buffer of 11.
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, kRunKey, name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND, type, buf.data(),
                       &size) != ERROR_SUCCESS) {
      return false;
    }
    *text = buf.c_str();
    return true;
  }

  void SetNumber(DWORD n) const {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name_.c_str(), REG_DWORD, &n, sizeof n);
  }

 private:
  void Delete() const { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name_.c_str()); }
  std::wstring name_;
};

TEST(RunKeyAutostartTest, OnWritesTheQuotedExecutablePathAndOffRemovesIt) {
  RunValue value;
  auto autostart = MakeRunKeyAutostart(value.name());
  EXPECT_FALSE(autostart->Enabled());

  autostart->Set(true);
  EXPECT_TRUE(autostart->Enabled());
  DWORD type = 0;
  std::wstring text;
  ASSERT_TRUE(value.Read(&type, &text));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(text, L"\"" + ExecutablePath() + L"\"");

  autostart->Set(false);
  EXPECT_FALSE(autostart->Enabled());
  EXPECT_FALSE(value.Read(&type, &text));
  autostart->Set(false);  // a missing value is no error
  EXPECT_FALSE(autostart->Enabled());
}

TEST(RunKeyAutostartTest, AValueOfAnotherTypeIsOffAndOnReplacesItWithTheString) {
  RunValue value;
  // Enabled judges by type, so a number under the right name must count as off.
  value.SetNumber(1);
  auto autostart = MakeRunKeyAutostart(value.name());
  EXPECT_FALSE(autostart->Enabled());
  // Set does not look at the old value: writing replaces type and data together.
  autostart->Set(true);
  DWORD type = 0;
  std::wstring text;
  ASSERT_TRUE(value.Read(&type, &text));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_TRUE(autostart->Enabled());
}

}  // namespace
}  // namespace corvane::platform
