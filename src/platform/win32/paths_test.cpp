/*
 * Checks the folders against the real environment and file system. Each test that depends on
 * APPDATA swaps the variable for its own scope.
 */
#include "platform/win32/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/win32/environment.h"
#include "platform/win32/text.h"

namespace corvane::platform {
namespace {

// Sets APPDATA for one test and puts the old value back.
class AppDataScope {
 public:
  // The old value is read in the initializer, before the body overwrites it.
  explicit AppDataScope(const std::wstring& value) : old_(Widen(EnvironmentValue("APPDATA")).value()) {
    ::_wputenv_s(L"APPDATA", value.c_str());
  }
  // An empty old value removes the variable, so an APPDATA that was unset ends unset.
  ~AppDataScope() { ::_wputenv_s(L"APPDATA", old_.c_str()); }

 private:
  std::wstring old_;
};

TEST(WindowsPathsTest, TheDataFolderIsCreatedUnderAnAppDataWithNonAsciiNames) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / L"Caja ñ€" / L"AppData";
  // A folder left by an earlier run would let the is_directory check pass without DataDir creating
  // anything.
  std::filesystem::remove_all(root.parent_path());
  AppDataScope scope(root.native());
  auto paths = MakeWindowsPaths();
  const std::string dir = paths->DataDir();
  EXPECT_EQ(dir, Narrow((root / L"Corvane").native()));
  EXPECT_TRUE(std::filesystem::is_directory(root / L"Corvane"));
  std::filesystem::remove_all(root.parent_path());
}

TEST(WindowsPathsTest, AnEmptyAppDataGivesTheRelativeFolder) {
  AppDataScope scope(L"");
  EXPECT_EQ(WindowsDataDirPath(), "Corvane");
}

TEST(WindowsPathsTest, TheExecutableFolderHoldsThisProgram) {
  auto paths = MakeWindowsPaths();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Widen(paths->ExeDir()).value()) /
                                      std::filesystem::path(ExecutablePath()).filename()));
}

}  // namespace
}  // namespace corvane::platform
