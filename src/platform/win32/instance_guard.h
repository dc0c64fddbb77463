#pragma once

#include <memory>
#include <string>

#include "platform/instance_guard.h"

namespace corvane::platform {

// A named mutex (for the agent "Global\CorvaneAgent"), whose handle is kept
// until the process ends.
std::unique_ptr<InstanceGuard> MakeMutexGuard(const std::string& name);

}  // namespace corvane::platform
