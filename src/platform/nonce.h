// Random hex tokens: challenges, job IDs, temporary file names, key IDs.
#pragma once

#include <string>

namespace corvane::platform {

// 16 bytes from the OS's cryptographic random source as 32 lower-case hex
// characters. Should the source fail, the process cannot go on safely: it aborts.
std::string NewNonce();

}  // namespace corvane::platform
