// The running system's basics, for tests that work with real files, sockets
// and random bytes.
#pragma once

#include "platform/env.h"

namespace corvane::testing {

platform::Env& SystemEnv();

}  // namespace corvane::testing
