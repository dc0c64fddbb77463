// Building a Windows command line that the child's C runtime splits back into
// exactly the arguments it was made from.
#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

// One argument as it goes on a command line: unchanged when it needs no quotes,
// else in double quotes with inner quotes escaped and the backslashes before a
// quote (or before the closing quote) doubled.
std::wstring QuoteArgument(const std::wstring& arg);

// The program, then each argument, quoted and separated by one space.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace corvane::platform
