// Waiting in tests for what other threads do.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace corvane::testing {

// Polls pred until it holds or limit passes; returns its last value. For
// waiting on other threads in tests, never for measuring speed.
inline bool WaitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace corvane::testing
