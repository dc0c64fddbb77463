/*
 * Times back-to-back steps on a steady clock: each mark ends the interval the previous one began,
 * and text is built only on request.
 */
#include "html/step_times.h"

#include <cstdio>

namespace corvane::html {
namespace {

std::string Milliseconds(std::chrono::steady_clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double, std::milli>(d).count());
  return text;
}

}  // namespace

StepTimes::StepTimes(bool on) : on_(on), start_(Clock::now()), last_(start_) {}

void StepTimes::Mark(const char* name) {
  if (!on_) return;
  const Clock::time_point now = Clock::now();
  // Only the pointer is stored, so name must stay valid until the last Line().
  steps_.emplace_back(name, now - last_);
  last_ = now;
}

std::string StepTimes::Line() const {
  if (!on_) return {};
  std::string line = "html: pasos (ms):";
  const char* separator = " ";
  for (const auto& [name, took] : steps_) {
    line.append(separator).append(name).append(" ").append(Milliseconds(took));
    separator = ", ";
  }
  // Time after the last mark is left out; without marks the total is 0.0.
  return line.append("; total ").append(Milliseconds(last_ - start_));
}

}  // namespace corvane::html
