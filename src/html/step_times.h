// How long each step of one HTML print took, for the log when asked for
// (log_timings).
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace corvane::html {

class StepTimes {
 public:
  // Off, marks are not kept and the line is empty.
  explicit StepTimes(bool on);

  bool on() const { return on_; }
  // Ends a step: the time since the previous mark (or since the start) is
  // kept under name.
  void Mark(const char* name);
  // "html: pasos (ms): page taken 0.1, content set 2.9, ...; total 57.4", or
  // empty when off.
  std::string Line() const;

 private:
  using Clock = std::chrono::steady_clock;
  const bool on_;
  const Clock::time_point start_;
  Clock::time_point last_;
  std::vector<std::pair<const char*, Clock::duration>> steps_;
};

}  // namespace corvane::html
