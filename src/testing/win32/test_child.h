// Where the Windows layer's tests find their helper programs.
#pragma once

#include <filesystem>
#include <string>

#include "platform/win32/environment.h"

namespace corvane::testing {

// corvane-test-child.exe, beside the running test program.
inline std::filesystem::path TestChildPath() {
  return std::filesystem::path(platform::ExecutablePath()).parent_path() / L"corvane-test-child.exe";
}

// corvane-stand-in-browser.exe, which the build puts beside corvane.exe, in
// the folder above the test programs'.
inline std::filesystem::path StandInBrowserPath() {
  return std::filesystem::path(platform::ExecutablePath()).parent_path().parent_path() /
         L"corvane-stand-in-browser.exe";
}

}  // namespace corvane::testing
