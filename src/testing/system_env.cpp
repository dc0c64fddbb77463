#include "testing/system_env.h"

#ifdef _WIN32
#include "platform/win32/env.h"
#else
#include "platform/posix/env.h"
#endif

namespace corvane::testing {

platform::Env& SystemEnv() {
#ifdef _WIN32
  static platform::WindowsEnv env;
#else
  static platform::PosixEnv env;
#endif
  return env;
}

}  // namespace corvane::testing
