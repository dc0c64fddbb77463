#include "server/message_budget.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvane::server {

MessageBudget::MessageBudget(std::size_t total, std::size_t largest)
    : total_(total), largest_(std::min(largest, total)) {}

MessageBudget::Id MessageBudget::Open() {
  std::lock_guard<std::mutex> lock(mu_);
  const Id id = next_id_++;
  shares_.emplace(id, Share{});
  return id;
}

bool MessageBudget::SafeLocked(Id id, std::size_t to) const {
  const std::size_t held_after = held_ - shares_.at(id).held + to;
  if (held_after > total_) return false;
  std::size_t free = total_ - held_after;
  // What each unfinished message may still take, and what it gives back then.
  std::vector<std::pair<std::size_t, std::size_t>> unfinished;
  for (const auto& [other, share] : shares_) {
    const std::size_t held = other == id ? to : share.held;
    if (held == 0) continue;  // holds nothing, so nobody waits for it
    if (share.complete) {
      free += held;
    } else {
      unfinished.emplace_back(largest_ - std::min(held, largest_), held);
    }
  }
  std::sort(unfinished.begin(), unfinished.end());
  for (const auto& [need, held] : unfinished) {
    if (need > free) return false;
    free += held;
  }
  return true;
}

bool MessageBudget::Grow(Id id, std::size_t to, Granted granted) {
  std::vector<std::pair<Id, Granted>> run;
  bool now = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = shares_.find(id);
    if (it == shares_.end()) return false;
    Share& share = it->second;
    to = std::min(to, largest_);
    if (to <= share.held) return true;
    // In line behind the shares already waiting, which get the first chance.
    share.wanted = to;
    share.granted = std::move(granted);
    waiting_.push_back(id);
    run = GrantWaitingLocked();
  }
  for (auto& [granted_id, callback] : run) {
    if (granted_id == id) {
      now = true;
    } else {
      callback();
    }
  }
  return now;
}

void MessageBudget::Complete(Id id) {
  std::vector<std::pair<Id, Granted>> run;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = shares_.find(id);
    if (it == shares_.end()) return;
    it->second.complete = true;
    // A whole message needs nothing more, which may make others safe.
    run = GrantWaitingLocked();
  }
  for (auto& entry : run) entry.second();
}

void MessageBudget::Close(Id id) {
  std::vector<std::pair<Id, Granted>> run;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = shares_.find(id);
    if (it == shares_.end()) return;
    held_ -= it->second.held;
    shares_.erase(it);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), id), waiting_.end());
    run = GrantWaitingLocked();
  }
  for (auto& entry : run) entry.second();
}

std::vector<std::pair<MessageBudget::Id, MessageBudget::Granted>> MessageBudget::GrantWaitingLocked() {
  std::vector<std::pair<Id, Granted>> run;
  // Oldest first; one that cannot go yet does not hold back a smaller one
  // behind it that can.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    Share& share = shares_.at(*it);
    if (!SafeLocked(*it, share.wanted)) {
      ++it;
      continue;
    }
    held_ += share.wanted - share.held;
    share.held = share.wanted;
    run.emplace_back(*it, std::move(share.granted));
    share.granted = nullptr;
    it = waiting_.erase(it);
  }
  return run;
}

std::size_t MessageBudget::held() const {
  std::lock_guard<std::mutex> lock(mu_);
  return held_;
}

}  // namespace corvane::server
