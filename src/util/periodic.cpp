#include "util/periodic.h"

#include <algorithm>
#include <utility>

namespace corvane {

Periodic::~Periodic() { Stop(); }

void Periodic::Start(std::chrono::milliseconds interval, std::function<void()> run) {
  interval = std::max(interval, std::chrono::milliseconds(1));
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_ || thread_.joinable()) return;
  thread_ = std::thread([this, interval, run = std::move(run)] { Loop(interval, run); });
}

void Periodic::Wake() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
  }
  cv_.notify_one();
}

void Periodic::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_one();
  // Start sets the thread before stopping_ can be seen set, and never after.
  if (thread_.joinable()) thread_.join();
}

void Periodic::Loop(std::chrono::milliseconds interval, const std::function<void()>& run) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point due = Clock::now() + interval;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait_until(lock, due, [this] { return woken_ || stopping_; });
    if (stopping_) return;
    woken_ = false;
    // The times already past are dropped: the next one due is the first ahead
    // of now, which a long run may in turn leave behind.
    const Clock::time_point now = Clock::now();
    while (due <= now) due += interval;
    lock.unlock();
    run();
    lock.lock();
  }
}

}  // namespace corvane
