// Watching processes from tests (Linux /proc).
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace corvane::testing {

// Waits up to `wait` for process pid to be gone (or a zombie awaiting its
// parent); returns whether it went.
inline bool WaitUntilGone(int pid, std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (true) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, comm, state;
    if (!(stat >> id >> comm >> state) || state == "Z") return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace corvane::testing
