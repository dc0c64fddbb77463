/*
 * Hands every caller one process-wide NativeEnv, built on first use.
 */
#include "testing/system_env.h"

#include "platform/native_env.h"

namespace corvane::testing {

platform::Env& SystemEnv() {
  static platform::NativeEnv env;
  return env;
}

}  // namespace corvane::testing
