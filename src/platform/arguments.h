// The command line, as the core reads it.
#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

// The process's arguments after the program name, in UTF-8. On Windows they
// come from the UTF-16 command line, not from argv, which holds them in the
// ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace corvane::platform
