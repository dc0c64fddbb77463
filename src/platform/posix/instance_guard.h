#pragma once

#include <memory>
#include <string>

#include "platform/instance_guard.h"

namespace corvane::platform {

// A guard named name (the agent uses "CorvaneAgent").
std::unique_ptr<InstanceGuard> MakeInstanceGuard(const std::string& name);

}  // namespace corvane::platform
