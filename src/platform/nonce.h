// Random hex tokens: challenges, job IDs, temporary file names, key IDs.
#pragma once

#include <string>

#include "platform/env.h"

namespace corvane::platform {

// 16 bytes from env's cryptographic random source as 32 lower-case hex
// characters. Should the source fail, the process cannot go on safely: it aborts.
std::string NewNonce(Env& env);

}  // namespace corvane::platform
