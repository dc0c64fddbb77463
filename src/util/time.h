// Wall-clock instants written as RFC 3339 with the local offset.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace corvane {

// An instant with nanosecond precision, or the zero time (written
// 0001-01-01T00:00:00Z), which sorts before every other instant.
class Time {
 public:
  Time() = default;  // the zero time
  static Time FromUnixNanos(std::int64_t ns) { return Time(ns); }
  static Time Now();

  bool IsZero() const { return zero_; }
  // REQUIRES: !IsZero().
  std::int64_t UnixNanos() const { return ns_; }

  Time Add(std::chrono::nanoseconds d) const;
  // Nanoseconds from other to this; the zero time counts as the distant past.
  std::chrono::nanoseconds Since(const Time& other) const;

  // RFC 3339 with the local offset (Z when it is zero) and the fraction of the
  // second to the nanosecond, trailing zeros dropped.
  std::string Rfc3339() const;
  static Result<Time> ParseRfc3339(std::string_view text);

  friend bool operator==(const Time& a, const Time& b) {
    return a.zero_ == b.zero_ && (a.zero_ || a.ns_ == b.ns_);
  }
  friend bool operator<(const Time& a, const Time& b) {
    if (a.zero_ || b.zero_) return a.zero_ && !b.zero_;
    return a.ns_ < b.ns_;
  }
  friend bool operator>(const Time& a, const Time& b) { return b < a; }

 private:
  explicit Time(std::int64_t ns) : ns_(ns), zero_(false) {}
  std::int64_t ns_ = 0;
  bool zero_ = true;
};

// Local date and time to the second as "2006/01/02 15:04:05", the log's prefix.
std::string LocalLogStamp(std::int64_t unix_seconds);

// The local offset from UTC, in seconds, at the given instant.
long LocalOffsetSeconds(std::int64_t unix_seconds);

}  // namespace corvane
