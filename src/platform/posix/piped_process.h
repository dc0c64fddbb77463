// Programs that talk to us over a pair of message pipes (Linux).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace corvane::platform {

// Starts program with its descriptor 3 reading what we write and its
// descriptor 4 writing what we read; see PipedProcess.
Result<std::unique_ptr<PipedProcess>> StartPipedProcess(const std::string& program,
                                                        const std::vector<std::string>& args);

}  // namespace corvane::platform
