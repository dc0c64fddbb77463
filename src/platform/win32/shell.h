#pragma once

#include <memory>

#include "platform/shell.h"

namespace corvane::platform {

// Opens folders with explorer.exe.
std::unique_ptr<Shell> MakeExplorerShell();

}  // namespace corvane::platform
