/*
 * Plays the device end of a serial line: the constructor opens the master and keeps the slave's
 * path, and Read and Write use the master until Unplug closes it.
 */
#include "testing/posix/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace corvane::testing {

PseudoTerminal::PseudoTerminal() {
  // O_CLOEXEC keeps programs run by the test from inheriting the master, which would hold the line
  // open after Unplug.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    std::perror("posix_openpt");
    std::abort();
  }
  path_ = ::ptsname(master_);
  // Raw on the master's side too: what the port writes arrives as it is.
  termios t{};
  ::tcgetattr(master_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(master_, TCSANOW, &t);
}

PseudoTerminal::~PseudoTerminal() { Unplug(); }

std::string PseudoTerminal::Read(std::size_t want, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < want && master_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    // poll reports a hang-up at once, so without the pause this loop would spin until the
    // deadline.
    if (n <= 0) {
      // No slave open (EIO): wait for one.
      ::poll(nullptr, 0, 5);
      continue;
    }
    // Takes all that one read gave, so the result can exceed want: 10 bytes waiting for a want of
    // 4 return 10.
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void PseudoTerminal::Write(std::string_view bytes) {
  if (master_ >= 0 && ::write(master_, bytes.data(), bytes.size()) < 0) std::perror("write to the pty");
}

void PseudoTerminal::Unplug() {
  if (master_ >= 0) ::close(master_);
  // Makes a repeated call, such as the destructor's, do nothing.
  master_ = -1;
}

}  // namespace corvane::testing
