/*
 * Fills a buffer from the kernel's random source, looping because getrandom may give fewer bytes
 * than asked or be interrupted by a signal before giving any.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/native_env.h"

namespace corvane::platform {

Status NativeEnv::SecureRandom(std::uint8_t* buf, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = getrandom(buf + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MakeError(std::string("getrandom: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

}  // namespace corvane::platform
