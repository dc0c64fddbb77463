#pragma once

#include <memory>
#include <string>

#include "platform/autostart.h"

namespace corvane::platform {

// The value value_name of the current user's Run key (Software\Microsoft\Windows\CurrentVersion\Run
// under HKEY_CURRENT_USER), holding the quoted path of the running executable.
std::unique_ptr<Autostart> MakeRunKeyAutostart(const std::string& value_name);

}  // namespace corvane::platform
