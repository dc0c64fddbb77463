// A two-way byte stream to a printer, whatever carries it: jobs are written
// to it, and ESC/POS real-time status is asked and read back over it.
#pragma once

#include <chrono>
#include <string_view>

#include "util/result.h"

namespace corvane::platform {

class ByteLink {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~ByteLink() = default;
  // Writes all of data, failing when deadline passes first.
  virtual Status Write(std::string_view data, Clock::time_point deadline) = 0;
  // Waits until what was written has left this computer, failing when
  // deadline passes first: a printer holding its line with flow control keeps
  // bytes here. Links that cannot tell succeed at once.
  virtual Status Drain(Clock::time_point deadline) = 0;
  // Reads exactly one byte, failing when deadline passes first; what comes
  // beyond it stays for the next read.
  virtual Result<unsigned char> ReadByte(Clock::time_point deadline) = 0;
  // Ends what this side sends and waits up to settle for the printer to take
  // it all; what the printer sends meanwhile is dropped. See each kind for
  // what counts as taken and what grace is.
  virtual Status EndSending(Clock::duration settle, Clock::duration grace) = 0;
};

}  // namespace corvane::platform
