// How many WebSocket connections may be open at once: in all, and from one
// origin, so that no page, and no program claiming many origins, can take
// every descriptor of the process.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace corvane::server {

class ConnectionSeats {
 public:
  ConnectionSeats(std::size_t total, std::size_t per_origin) : total_(total), per_origin_(per_origin) {}

  // Takes a seat for a connection from origin; false when none is free.
  bool Take(const std::string& origin);
  // Gives back a seat taken for origin.
  void Give(const std::string& origin);
  // Whether Take would succeed now.
  bool HasRoom(const std::string& origin) const;

 private:
  bool HasRoomLocked(const std::string& origin) const;  // REQUIRES: mu_

  const std::size_t total_;
  const std::size_t per_origin_;
  mutable std::mutex mu_;
  std::size_t taken_ = 0;
  std::unordered_map<std::string, std::size_t> by_origin_;
};

}  // namespace corvane::server
