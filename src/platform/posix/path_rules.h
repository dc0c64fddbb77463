// POSIX path rules: a leading slash, file URLs of absolute paths, and browsers
// found by name in PATH.
#pragma once

#include <memory>

#include "platform/path_rules.h"
#include "platform/process.h"

namespace corvane::platform {

// Absolute: a leading "/".
bool IsPosixAbsolutePath(const std::string& path);

// processes finds the browsers in PATH; it must outlive the rules.
std::unique_ptr<PathRules> MakePosixPathRules(ProcessRunner& processes);

}  // namespace corvane::platform
