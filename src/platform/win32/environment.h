// The process's environment and its own executable, as Windows gives them.
#pragma once

#include <string>

namespace corvane::platform {

// The variable's value; empty when it is unset.
std::string EnvironmentValue(const std::string& name);

// The running executable's full path; empty when Windows cannot give it.
std::wstring ExecutablePath();

}  // namespace corvane::platform
