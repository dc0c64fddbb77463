/*
 * Supplies the real time through one stateless clock object that all callers share.
 */
#include "queue/clock.h"

namespace corvane::queue {
namespace {

class WallClock final : public Clock {
 public:
  Time Now() override { return Time::Now(); }
};

}  // namespace

Clock& SystemClock() {
  static WallClock clock;
  return clock;
}

}  // namespace corvane::queue
