// Opening a folder with the desktop's file manager.
#pragma once

#include <memory>

#include "platform/shell.h"

namespace corvane::platform {

// Runs xdg-open (found in PATH) on the folder without waiting for it.
std::unique_ptr<Shell> MakeXdgShell();

}  // namespace corvane::platform
