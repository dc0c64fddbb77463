// A ByteLink over a character device's descriptor: a serial port (a tty) or a
// USB printer (usblp). The descriptor is non-blocking; waits are poll()s.
#pragma once

#include <string>

#include "platform/byte_link.h"
#include "platform/posix/fd.h"

namespace corvane::platform {

class FdLink final : public ByteLink {
 public:
  // What the errors say: gone when the device went away ("el puerto serie
  // /dev/ttyUSB0 se desconectó"), held when it stopped taking bytes, and name
  // before the system's text for any other failure.
  struct Texts {
    std::string name;
    std::string gone;
    std::string held;
  };
  // tty: the device is a terminal, whose output queue the system reports.
  FdLink(int fd, bool tty, Texts texts) : fd_(fd), tty_(tty), texts_(std::move(texts)) {}
  ~FdLink() override;
  FdLink(const FdLink&) = delete;
  FdLink& operator=(const FdLink&) = delete;

  Status Write(std::string_view data, Clock::time_point deadline) override;
  // A tty's output queue empty; a USB printer's last write completed.
  Status Drain(Clock::time_point deadline) override;
  Result<unsigned char> ReadByte(Clock::time_point deadline) override;
  // Drains, failing only when the queue has not shrunk for settle: a slow
  // line holding kilobytes is moving. grace plays no part.
  Status EndSending(Clock::duration settle, Clock::duration grace) override;

 private:
  // Waits for events on the descriptor until deadline: the events seen, 0 on
  // time-out, -1 with errno on failure.
  int Wait(short events, Clock::time_point deadline);
  // Waits until the tty's output queue is empty, failing at deadline; every
  // shrink of the queue moves the deadline to extend from then, when set.
  Status Settle(Clock::time_point deadline, Clock::duration extend);
  // Bytes the tty still holds to send, or 0 when it cannot tell.
  int Queued();
  Error Failure(int err) const;

  Fd fd_;
  const bool tty_;
  const Texts texts_;
};

}  // namespace corvane::platform
