#include "platform/listen_socket.h"

namespace corvane::platform {

// Windows does not hold a port for connections in TIME_WAIT, and its
// SO_REUSEADDR would let another program bind the same port: nothing to do.
void PrepareListenSocket(std::uintptr_t) {}

}  // namespace corvane::platform
