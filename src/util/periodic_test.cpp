#include "util/periodic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

constexpr auto kLong = std::chrono::hours(1);  // an interval no test waits out

// Records when each run starts; a run can be held until the test lets it go.
class Runs {
 public:
  std::function<void()> Fn() {
    return [this] {
      std::unique_lock<std::mutex> lock(mu_);
      starts_.push_back(Clock::now());
      changed_.notify_all();
      changed_.wait(lock, [&] { return !holding_; });
    };
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mu_);
    holding_ = true;
  }
  void Let() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  // Waits up to 10 s for n runs to have started.
  bool WaitFor(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return starts_.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mu_);
    return starts_.size();
  }
  // The start of run i (from 0) since t0.
  milliseconds At(std::size_t i, Clock::time_point t0) {
    std::lock_guard<std::mutex> lock(mu_);
    return std::chrono::duration_cast<milliseconds>(starts_.at(i) - t0);
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> starts_;
  bool holding_ = false;
};

TEST(PeriodicTest, RunsOnTheGridFromItsStartWhateverEachRunTakes) {
  // Each run takes most of the interval: runs timed from the end of the last
  // one would start at 250, 700, 1150 and 1600 ms.
  std::atomic<int> n{0};
  std::vector<Clock::time_point> starts(4);
  Periodic p;
  const Clock::time_point t0 = Clock::now();
  p.Start(250ms, [&] {
    const int i = n.load();
    if (i < 4) starts[static_cast<std::size_t>(i)] = Clock::now();
    n = i + 1;
    std::this_thread::sleep_for(200ms);
  });
  for (int i = 0; i < 500 && n < 4; ++i) std::this_thread::sleep_for(10ms);
  p.Stop();
  ASSERT_GE(n.load(), 4);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_GE(starts[k] - t0, (k + 1) * 250ms) << "run " << k;
  }
  EXPECT_LT(starts[3] - t0, 1550ms);
}

TEST(PeriodicTest, AWakeRunsAtOnceAndLeavesTheGridWhereItWas) {
  Runs runs;
  Periodic p;
  const Clock::time_point t0 = Clock::now();
  p.Start(1000ms, runs.Fn());
  std::this_thread::sleep_for(600ms);
  p.Wake();
  ASSERT_TRUE(runs.WaitFor(1));
  EXPECT_LT(runs.At(0, t0), 1000ms);
  ASSERT_TRUE(runs.WaitFor(2));
  // On the grid at 1000 ms, not an interval after the wake (1600 ms).
  EXPECT_GE(runs.At(1, t0), 1000ms);
  EXPECT_LT(runs.At(1, t0), 1550ms);
}

TEST(PeriodicTest, WakesDuringARunGiveOneRunAfterIt) {
  Runs runs;
  runs.Hold();
  Periodic p;
  p.Start(kLong, runs.Fn());
  p.Wake();
  ASSERT_TRUE(runs.WaitFor(1));
  p.Wake();
  p.Wake();
  p.Wake();
  runs.Let();
  ASSERT_TRUE(runs.WaitFor(2));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(runs.count(), 2u);
}

TEST(PeriodicTest, ATimeMissedDuringARunGivesOneRunAfterItAndTheRestAreDropped) {
  // The first run, at 400 ms, lasts past 800 and 1200 ms.
  Runs runs;
  runs.Hold();
  Periodic p;
  const Clock::time_point t0 = Clock::now();
  p.Start(400ms, runs.Fn());
  ASSERT_TRUE(runs.WaitFor(1));
  std::this_thread::sleep_until(t0 + 1300ms);
  runs.Let();
  ASSERT_TRUE(runs.WaitFor(3));
  EXPECT_GE(runs.At(0, t0), 400ms);
  EXPECT_LT(runs.At(1, t0), 1600ms);  // at once, for the times missed
  EXPECT_GE(runs.At(2, t0), 1600ms);  // then on the grid again, none caught up
}

TEST(PeriodicTest, AWakeBeforeStartMakesTheFirstRunComeAtOnce) {
  Runs runs;
  Periodic p;
  p.Wake();
  p.Start(kLong, runs.Fn());
  EXPECT_TRUE(runs.WaitFor(1));
}

TEST(PeriodicTest, StopEndsTheWaitAtOnceWithoutARun) {
  Runs runs;
  Periodic p;
  p.Start(kLong, runs.Fn());
  const Clock::time_point t0 = Clock::now();
  p.Stop();
  EXPECT_LT(Clock::now() - t0, 5s);
  EXPECT_EQ(runs.count(), 0u);
}

TEST(PeriodicTest, StopWaitsForTheRunUnderWayAndStartsNoOther) {
  Runs runs;
  runs.Hold();
  Periodic p;
  p.Start(kLong, runs.Fn());
  p.Wake();
  ASSERT_TRUE(runs.WaitFor(1));
  p.Wake();  // pending when Stop comes
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    p.Stop();
    stopped = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(stopped.load());
  runs.Let();
  stopper.join();
  EXPECT_EQ(runs.count(), 1u);
  p.Wake();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runs.count(), 1u);
}

TEST(PeriodicTest, OnlyTheFirstStartCountsAndNoneAfterStop) {
  Runs first, second, late;
  Periodic p;
  p.Start(kLong, first.Fn());
  p.Start(kLong, second.Fn());
  p.Wake();
  ASSERT_TRUE(first.WaitFor(1));

  Periodic q;
  q.Stop();
  q.Start(kLong, late.Fn());
  q.Wake();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(second.count(), 0u);
  EXPECT_EQ(late.count(), 0u);
}

TEST(PeriodicTest, AZeroIntervalRunsEveryMillisecondAndDestructionStopsIt) {
  std::atomic<int> n{0};
  {
    Periodic p;
    p.Start(0ms, [&] { ++n; });
    for (int i = 0; i < 1000 && n < 3; ++i) std::this_thread::sleep_for(5ms);
  }
  const int after = n.load();
  EXPECT_GE(after, 3);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(n.load(), after);
}

}  // namespace
}  // namespace corvane
