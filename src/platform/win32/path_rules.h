// Windows' path rules: drive letters and UNC names, file URLs of them, and the
// install folders of Edge and Chrome.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/path_rules.h"

namespace corvane::platform {

// Reads an environment variable; empty when it is unset.
using EnvironmentLookup = std::function<std::string(const std::string&)>;

// Absolute: a drive letter, a colon and a separator, or two separators (UNC).
bool IsWindowsAbsolutePath(const std::string& path);

// env gives ProgramFiles(x86), ProgramFiles and LOCALAPPDATA (the process's
// environment by default).
std::unique_ptr<PathRules> MakeWindowsPathRules(EnvironmentLookup env = nullptr);

}  // namespace corvane::platform
