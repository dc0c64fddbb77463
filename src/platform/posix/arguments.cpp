/*
 * Answers from the argument list kept at construction and from stderr's descriptor.
 */
#include <unistd.h>

#include "platform/native_env.h"

namespace corvane::platform {

std::vector<std::string> NativeEnv::Arguments() { return args_; }

bool NativeEnv::ErrorStreamIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace corvane::platform
