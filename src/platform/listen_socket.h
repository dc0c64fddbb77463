// Listening TCP sockets.
#pragma once

#include <cstdint>

namespace corvane::platform {

// Prepares a listening socket before it is bound, so that a restarted agent
// gets its port back while the previous run's connections linger in
// TIME_WAIT; a port another program listens on still counts as taken.
void PrepareListenSocket(std::uintptr_t native_handle);

}  // namespace corvane::platform
