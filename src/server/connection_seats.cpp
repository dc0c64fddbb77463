/*
 * Counts open connections in total and per origin under one mutex. Each successful Take must be
 * matched by one Give with the same origin string.
 */
#include "server/connection_seats.h"

namespace corvane::server {

bool ConnectionSeats::HasRoomLocked(const std::string& origin) const {
  if (taken_ >= total_) return false;
  auto it = by_origin_.find(origin);
  return it == by_origin_.end() || it->second < per_origin_;
}

bool ConnectionSeats::HasRoom(const std::string& origin) const {
  std::lock_guard<std::mutex> lock(mu_);
  return HasRoomLocked(origin);
}

bool ConnectionSeats::Take(const std::string& origin) {
  std::lock_guard<std::mutex> lock(mu_);
  // Check and count share one lock, so two threads cannot both take the last seat.
  if (!HasRoomLocked(origin)) return false;
  ++taken_;
  ++by_origin_[origin];
  return true;
}

void ConnectionSeats::Give(const std::string& origin) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = by_origin_.find(origin);
  if (it == by_origin_.end()) return;
  --taken_;
  // Dropping zero counts keeps the map to origins holding seats.
  if (--it->second == 0) by_origin_.erase(it);
}

}  // namespace corvane::server
