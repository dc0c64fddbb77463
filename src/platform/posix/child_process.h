// Starting a program as a child of the agent (Linux).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

// Starts program with args (no shell). The child gets exactly the descriptors
// in fds, each (descriptor here, number in the child); every other descriptor
// is closed when the program starts, whatever flag it carries, so no socket or
// file of the agent (nor of a library it uses) reaches it. The child leads a
// process group of its own, starts with default signal handling and nothing
// blocked, and is killed when the agent dies.
// Returns the child's process id once the program runs, or why it could not.
Result<pid_t> StartChild(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<int, int>>& fds);

}  // namespace corvane::platform
