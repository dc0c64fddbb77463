#include "platform/posix/fd_link.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// How often a tty's output queue is looked at while it drains: the system
// has no wake-up for it.
constexpr auto kQueueLook = 2ms;

bool Gone(int err) { return err == EIO || err == ENODEV || err == ENXIO || err == EPIPE || err == ESHUTDOWN; }

}  // namespace

FdLink::~FdLink() {
  // Closing a tty waits for its output to go; a held line would keep it for
  // half a minute. What was not taken is dropped.
  if (tty_ && Queued() > 0) ::tcflush(fd_.get(), TCOFLUSH);
  // The port is no longer ours alone (see OpenSerial), even where another
  // holder keeps it open past our close.
  if (tty_) ::ioctl(fd_.get(), TIOCNXCL);
}

Error FdLink::Failure(int err) const {
  if (Gone(err)) return Error{texts_.gone, ErrorCause::kNotFound};
  return MakeError(texts_.name + ": " + std::strerror(err));
}

int FdLink::Wait(short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return 0;
    pollfd p{fd_.get(), events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) continue;  // the deadline decides
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & events) == 0) {
      errno = EIO;
      return -1;
    }
    return p.revents;
  }
}

int FdLink::Queued() {
  int queued = 0;
  if (::ioctl(fd_.get(), TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

Status FdLink::Write(std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_.get(), data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return Failure(errno);
    const int seen = Wait(POLLOUT, deadline);
    if (seen < 0) return Failure(errno);
    if (seen == 0) return MakeError(texts_.held);
  }
  return Status::Ok();
}

Status FdLink::Drain(Clock::time_point deadline) {
  if (!tty_) {
    const int seen = Wait(POLLOUT, deadline);
    if (seen < 0) return Failure(errno);
    return seen == 0 ? Status(MakeError(texts_.held)) : Status::Ok();
  }
  return Settle(deadline, Clock::duration::zero());
}

Status FdLink::EndSending(Clock::duration settle, Clock::duration) {
  if (!tty_) return Drain(Clock::now() + settle);
  return Settle(Clock::now() + settle, settle);
}

Status FdLink::Settle(Clock::time_point deadline, Clock::duration extend) {
  for (int last = Queued(); last > 0;) {
    // A line that went away keeps its queue: poll says so.
    pollfd p{fd_.get(), POLLOUT, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) return Failure(EIO);
    if (Clock::now() >= deadline) return MakeError(texts_.held);
    std::this_thread::sleep_for(kQueueLook);
    const int queued = Queued();
    if (queued < last && extend > Clock::duration::zero()) deadline = Clock::now() + extend;
    last = queued;
  }
  return Status::Ok();
}

Result<unsigned char> FdLink::ReadByte(Clock::time_point deadline) {
  for (;;) {
    unsigned char b = 0;
    const ssize_t n = ::read(fd_.get(), &b, 1);
    if (n == 1) return b;
    if (n == 0) return Failure(EIO);
    if (errno != EAGAIN && errno != EINTR) return Failure(errno);
    const int seen = Wait(POLLIN, deadline);
    if (seen < 0) return Failure(errno);
    if (seen == 0) return MakeError(texts_.name + ": sin respuesta");
  }
}

}  // namespace corvane::platform
