// A function run every interval on a thread of its own, and early on demand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane {

// Runs a function on a thread of its own at start + k × interval (k = 1, 2,
// ...) and as soon as it can after each Wake; runs never overlap. A time that
// falls due while a run is under way gives one run as soon as that one ends;
// any more that fell due meanwhile are dropped, not run one after the other.
// Wakes are not counted: however many come during a run, one run follows it.
// A wake does not move the times to come.
class Periodic {
 public:
  Periodic() = default;
  // Stop().
  ~Periodic();
  Periodic(const Periodic&) = delete;
  Periodic& operator=(const Periodic&) = delete;

  // Starts the thread running run; an interval under 1 ms counts as 1 ms. Does
  // nothing once started, or once stopped.
  void Start(std::chrono::milliseconds interval, std::function<void()> run);

  // Makes a run due now. Before Start, the first run comes as soon as the
  // thread starts; after Stop, nothing happens.
  void Wake();

  // Ends the thread: waits for the run under way, if any, and starts no other,
  // a wake pending or not. Final: a later Start does nothing. Not to be called
  // from the run itself.
  void Stop();

 private:
  void Loop(std::chrono::milliseconds interval, const std::function<void()>& run);

  std::mutex mu_;
  std::condition_variable cv_;  // woken_ or stopping_ set
  bool woken_ = false;
  bool stopping_ = false;
  std::thread thread_;  // set under mu_, once
};

}  // namespace corvane
