/*
 * Checks the limit on slots held at once, the error after a wait runs out, and the return of a
 * slot when its holder is destroyed.
 */
#include "server/heavy_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvane::server {
namespace {

TEST(HeavyWorkTest, NoMoreThanItsSlotsRunAtOnceAndEveryoneGetsATurn) {
  // Eight threads of 20 ms on two slots need about 80 ms, so a wait of minutes keeps a slow
  // machine from causing busy errors.
  HeavyWork work(2, std::chrono::minutes(5));
  std::atomic<int> running{0}, most{0}, done{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      Result<HeavyWork::Slot> slot = work.Enter();
      ASSERT_TRUE(slot.ok());
      const int now = ++running;
      // Raises most to now unless it is already as high; a failed exchange reloads seen and the
      // comparison runs again.
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --running;
      ++done;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(done.load(), 8);
  EXPECT_LE(most.load(), 2);
}

TEST(HeavyWorkTest, AWaitThatRunsOutIsABusyError) {
  HeavyWork work(1, std::chrono::milliseconds(30));
  {
    Result<HeavyWork::Slot> held = work.Enter();
    ASSERT_TRUE(held.ok());
    Result<HeavyWork::Slot> late = work.Enter();
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().message, "el agente está ocupado con otros trabajos; inténtelo de nuevo");
  }
  // The slot came back when its holder went.
  EXPECT_TRUE(work.Enter().ok());
}

}  // namespace
}  // namespace corvane::server
