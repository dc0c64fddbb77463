#include "platform/listen_socket.h"

#include <sys/socket.h>

namespace corvane::platform {

void PrepareListenSocket(std::uintptr_t native_handle) {
  // On Linux SO_REUSEADDR never lets two sockets listen on one port; it only
  // ignores connections in TIME_WAIT.
  const int on = 1;
  ::setsockopt(static_cast<int>(native_handle), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

}  // namespace corvane::platform
