#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "platform/native_env.h"

namespace corvane::platform {

std::optional<std::size_t> NativeEnv::UnacknowledgedBytes(NativeSocket socket) {
  // SIOCOUTQ: the send queue up to the last acknowledged byte, its FIN
  // included; still right once the connection has gone to TIME_WAIT.
  int queued = 0;
  if (ioctl(static_cast<int>(socket), SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  return static_cast<std::size_t>(queued);
}

}  // namespace corvane::platform
