#pragma once

#include <memory>
#include <string>

#include "platform/paths.h"

namespace corvane::platform {

// The data folder: %APPDATA%\Corvane, or the relative folder Corvane when
// APPDATA is unset or empty.
std::string WindowsDataDirPath();

// The executable's folder, from GetModuleFileNameW.
std::unique_ptr<Paths> MakeWindowsPaths();

}  // namespace corvane::platform
