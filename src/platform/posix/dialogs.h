#pragma once

#include <memory>

#include "platform/dialogs.h"
#include "platform/process.h"

namespace corvane::platform {

// Boxes shown by zenity, found in PATH at each call. A missing zenity, or one
// that cannot show a box (no display), counts as No.
std::unique_ptr<Dialogs> MakeZenityDialogs(ProcessRunner& runner);

}  // namespace corvane::platform
