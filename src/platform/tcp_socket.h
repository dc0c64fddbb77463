// What the system knows of a connected TCP socket beyond what its calls say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane::platform {

// A socket as the system names it: Asio's native_handle().
using NativeSocket = std::uintptr_t;

// The bytes written to a connected TCP socket that the peer has not
// acknowledged yet, the end of stream counting as one once the sending side
// is shut. Nothing when the system does not tell.
std::optional<std::size_t> UnacknowledgedBytes(NativeSocket socket);

}  // namespace corvane::platform
