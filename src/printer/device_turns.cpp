/*
 * Lends each keyed device to one caller at a time. ForJob and ForProbe go through Take, and the
 * Turn they return calls Release when destroyed, which wakes the waiters.
 */
#include "printer/device_turns.h"

namespace corvane::printer {

template <typename GiveUp>
bool DeviceTurns::Take(const std::string& key, bool job, GiveUp give_up) {
  std::unique_lock<std::mutex> lock(mu_);
  Device& d = devices_[key];
  // Counted before waiting so that Release keeps the entry, and d stays valid through the wait.
  ++d.waiting;
  freed_.wait(lock, [&] { return !d.busy || give_up(d); });
  --d.waiting;
  if (d.busy) {
    return false;  // busy: given up, and the holder erases the entry
  }
  d.busy = true;
  d.job = job;
  return true;
}

DeviceTurns::Turn DeviceTurns::ForJob(const std::string& key) {
  Take(key, true, [](const Device&) { return false; });
  return Turn(*this, key);
}

std::optional<DeviceTurns::Turn> DeviceTurns::ForProbe(const std::string& key) {
  if (!Take(key, false, [](const Device& d) { return d.job; })) return std::nullopt;
  return Turn(*this, key);
}

void DeviceTurns::Release(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = devices_.find(key);
    if (it == devices_.end()) return;
    it->second.busy = false;
    it->second.job = false;
    if (it->second.waiting == 0) devices_.erase(it);
  }
  // One condition variable serves all keys, so waking a single waiter could pick one for another
  // device.
  freed_.notify_all();
}

}  // namespace corvane::printer
