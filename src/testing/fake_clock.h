// A clock that tests move by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "queue/clock.h"

namespace corvane::testing {

// Holds the time as an atomic count of Unix nanoseconds that moves only through Advance and Set,
// so one thread can move it while others read it.
class FakeClock final : public queue::Clock {
 public:
  explicit FakeClock(Time start = Time::FromUnixNanos(1'700'000'000'000'000'000)) : ns_(start.UnixNanos()) {}
  Time Now() override { return Time::FromUnixNanos(ns_.load()); }
  void Advance(std::chrono::nanoseconds d) { ns_ += d.count(); }
  void Set(Time t) { ns_ = t.UnixNanos(); }

 private:
  std::atomic<std::int64_t> ns_;
};

}  // namespace corvane::testing
