// Programs that talk to us over a pair of message pipes (Windows).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace corvane::platform {

// Starts program, contained as the process runner's programs are, with its C
// runtime descriptor 3 reading what we write and its descriptor 4 writing what
// we read; see PipedProcess. It inherits those two pipe ends and the NUL
// device for its standard streams, nothing else of ours.
Result<std::unique_ptr<PipedProcess>> StartPipedProcess(const std::string& program,
                                                        const std::vector<std::string>& args);

}  // namespace corvane::platform
