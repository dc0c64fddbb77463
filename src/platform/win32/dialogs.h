#pragma once

#include <memory>

#include "platform/dialogs.h"

namespace corvane::platform {

// MessageBoxW with no owner window, top-most.
std::unique_ptr<Dialogs> MakeMessageBoxDialogs();

}  // namespace corvane::platform
