// The queue's notion of now, replaceable so tests can move time by hand.
#pragma once

#include "util/time.h"

namespace corvane::queue {

class Clock {
 public:
  virtual ~Clock() = default;
  // Returns the current wall-clock instant.
  virtual Time Now() = 0;
};

// The system's wall clock.
Clock& SystemClock();

}  // namespace corvane::queue
