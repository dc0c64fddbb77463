#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "platform/random.h"

#include <bcrypt.h>
#include <windows.h>

#include <string>

namespace corvane::platform {

Status SecureRandom(std::uint8_t* buf, std::size_t size) {
  NTSTATUS st = BCryptGenRandom(nullptr, buf, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (st < 0) return MakeError("BCryptGenRandom: error " + std::to_string(st));
  return Status::Ok();
}

}  // namespace corvane::platform
