// Where the Windows layer's tests find their helper program.
#pragma once

#include <filesystem>
#include <string>

#include "platform/win32/environment.h"

namespace corvane::testing {

// corvane-test-child.exe, beside the running test program.
inline std::filesystem::path TestChildPath() {
  return std::filesystem::path(platform::ExecutablePath()).parent_path() / L"corvane-test-child.exe";
}

}  // namespace corvane::testing
