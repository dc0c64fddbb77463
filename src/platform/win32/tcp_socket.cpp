#include "platform/native_env.h"

namespace corvane::platform {

// Windows 10 tells this through SIO_TCP_INFO, but what its BytesInFlight and
// State hold around a reset could not be tried here: wine answers the call
// with WSAEOPNOTSUPP. Without a count, a peer's end of stream is judged by
// the pending socket error alone.
std::optional<std::size_t> NativeEnv::UnacknowledgedBytes(NativeSocket) { return std::nullopt; }

}  // namespace corvane::platform
