#pragma once

#include <memory>

#include "platform/process.h"

namespace corvane::platform {

// CreateProcessW with no window; the program and whatever it starts run in a
// job object that is killed at the deadline, when the program ends, and, being
// kill-on-close, when the agent itself ends.
std::unique_ptr<ProcessRunner> MakeWindowsProcessRunner();

}  // namespace corvane::platform
