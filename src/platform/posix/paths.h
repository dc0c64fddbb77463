#pragma once

#include <memory>
#include <string>

#include "platform/paths.h"

namespace corvane::platform {

// The data folder: $APPDATA/Corvane when APPDATA is set, else
// $XDG_DATA_HOME/Corvane, else ~/.local/share/Corvane; "Corvane" (relative)
// when none of them is known.
std::string DataDirPath();

std::unique_ptr<Paths> MakePosixPaths();

}  // namespace corvane::platform
