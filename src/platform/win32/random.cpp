#include "platform/native_env.h"

// <bcrypt.h> needs <windows.h> before it.
// clang-format off
#include "platform/win32/windows_api.h"
#include <bcrypt.h>
// clang-format on

#include <string>

#include "platform/win32/text.h"

namespace corvane::platform {

Status NativeEnv::SecureRandom(std::uint8_t* buf, std::size_t size) {
  NTSTATUS st = BCryptGenRandom(nullptr, buf, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (st < 0) return MakeError("BCryptGenRandom: " + NtStatusText(st));
  return Status::Ok();
}

}  // namespace corvane::platform
