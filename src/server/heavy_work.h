// Bounds the heavy work of requests (decoding pictures, running the browser)
// that runs at once across every connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "util/result.h"

namespace corvane::server {

// How long a request waits for its turn: about as long as one browser run may take.
inline constexpr std::chrono::milliseconds kHeavyWorkWait{25000};

class HeavyWork {
 public:
  // A slot held; freed when dropped.
  class Slot {
   public:
    explicit Slot(HeavyWork& owner) : owner_(&owner) {}
    ~Slot() {
      if (owner_ != nullptr) owner_->Leave();
    }
    Slot(Slot&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;

   private:
    HeavyWork* owner_;
  };

  // slots: how many may run at once (at least 1); wait: how long a request
  // waits for its turn.
  explicit HeavyWork(std::size_t slots = DefaultSlots(), std::chrono::milliseconds wait = kHeavyWorkWait);
  HeavyWork(const HeavyWork&) = delete;
  HeavyWork& operator=(const HeavyWork&) = delete;

  // Waits up to the wait for a slot, in no particular order among waiters.
  // Fails with "el agente está ocupado con otros trabajos; inténtelo de nuevo"
  // when none came free in time.
  Result<Slot> Enter();

  // One slot per processor, from 1 to 4: a browser run peaks at about 400 MB
  // and a picture decode keeps a processor busy, so more at once only shares
  // the same processors and memory among more requests.
  static std::size_t DefaultSlots();

 private:
  void Leave();

  const std::chrono::milliseconds wait_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::size_t free_;  // slots not held
};

}  // namespace corvane::server
