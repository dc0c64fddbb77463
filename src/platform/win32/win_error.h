// Windows error codes as the project's errors, with the causes callers act on.
#pragma once

#include <string>

#include "util/result.h"

namespace corvane::platform {

// context + ": " + the system's text for code, with its cause:
// ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL a full disk, ERROR_WRITE_PROTECT
// a read-only folder, ERROR_ACCESS_DENIED denied.
Error WinError(const std::string& context, unsigned long code);

}  // namespace corvane::platform
