/*
 * Counts free slots under mu_: Enter waits for one and takes it, and the destructor of the
 * returned Slot gives it back through Leave.
 */
#include "server/heavy_work.h"

#include <algorithm>
#include <thread>

namespace corvane::server {

HeavyWork::HeavyWork(std::size_t slots, std::chrono::milliseconds wait)
    : wait_(wait), free_(std::max<std::size_t>(slots, 1)) {}

Result<HeavyWork::Slot> HeavyWork::Enter() {
  std::unique_lock<std::mutex> lock(mu_);
  if (!freed_.wait_for(lock, wait_, [this] { return free_ > 0; })) {
    return MakeError("el agente está ocupado con otros trabajos; inténtelo de nuevo");
  }
  --free_;
  return Slot(*this);
}

void HeavyWork::Leave() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++free_;
  }
  freed_.notify_one();
}

std::size_t HeavyWork::DefaultSlots() {
  // hardware_concurrency may return 0 when the number is unknown, which becomes 1 here; 16 becomes
  // 4.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

}  // namespace corvane::server
