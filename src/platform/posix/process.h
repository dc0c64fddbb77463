/*
 * Gives callers the POSIX process runner through its platform-neutral interface.
 */
#pragma once

#include <memory>

#include "platform/process.h"

namespace corvane::platform {

std::unique_ptr<ProcessRunner> MakePosixProcessRunner();

}  // namespace corvane::platform
