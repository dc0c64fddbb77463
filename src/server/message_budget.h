// The memory that incoming messages may hold together, across connections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::server {

// Shares out `total` bytes among messages being read or handled. A message
// asks for its share to grow as it arrives and gives all of it back once its
// reply is written; a connection whose message cannot grow stops reading
// until it can, which the peer sees as a full TCP window.
//
// Shares grow only while every message holding one can still reach `largest`
// bytes in some order (the banker's rule), so messages that have started can
// always finish and free their share: no set of half-read messages can wait
// for one another. Messages already whole need nothing more; their share
// comes back when they have been handled.
//
// Thread-safe.
class MessageBudget {
 public:
  using Id = std::uint64_t;
  // Called at most once, on the thread that made room, with no lock held.
  using Granted = std::function<void()>;

  // REQUIRES: largest <= total.
  MessageBudget(std::size_t total, std::size_t largest);
  MessageBudget(const MessageBudget&) = delete;
  MessageBudget& operator=(const MessageBudget&) = delete;

  // A new share of nothing, for one message.
  Id Open();
  // Asks for the share to reach `to` bytes (at most largest). Returns true
  // when it has been granted now; otherwise granted is called once it is.
  // REQUIRES: no earlier Grow of the share is still waiting.
  bool Grow(Id id, std::size_t to, Granted granted);
  // The message is whole: its share will not grow again.
  void Complete(Id id);
  // Gives the share back; a Grow still waiting is dropped without a call.
  // An unknown id is ignored.
  void Close(Id id);

  // Bytes held by every share (tests and figures).
  std::size_t held() const;

 private:
  struct Share {
    std::size_t held = 0;
    bool complete = false;
    std::size_t wanted = 0;  // while waiting
    Granted granted;         // while waiting
  };

  // Whether share id may go from its holding to `to` without leaving
  // messages that cannot all finish. REQUIRES: mu_.
  bool SafeLocked(Id id, std::size_t to) const;
  // Grants what can be granted of the waiting shares, oldest first, and
  // returns them with their callbacks. REQUIRES: mu_.
  std::vector<std::pair<Id, Granted>> GrantWaitingLocked();

  const std::size_t total_;
  const std::size_t largest_;
  mutable std::mutex mu_;
  std::unordered_map<Id, Share> shares_;
  std::deque<Id> waiting_;
  std::size_t held_ = 0;
  Id next_id_ = 1;
};

}  // namespace corvane::server
