// errno values as the project's errors, with the causes callers act on.
#pragma once

#include <string>

#include "util/result.h"

namespace corvane::platform {

// context + ": " + the system's text for err, with its cause: ENOSPC and
// EDQUOT a full disk, EROFS a read-only folder, EACCES and EPERM denied.
Error PosixError(const std::string& context, int err);

}  // namespace corvane::platform
