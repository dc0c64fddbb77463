#include "platform/native_env.h"

namespace corvane::platform {

std::vector<std::string> NativeEnv::Arguments() { return args_; }

}  // namespace corvane::platform
