/*
 * Checks the pool's growth, reuse, limit and shutdown with tasks that block on a shared future, so
 * the test decides when a thread becomes free. Each test must release its blocked tasks before the
 * pool is destroyed, because the destructor joins their threads.
 */
#include "server/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace corvane::server {
namespace {

TEST(WorkerPoolTest, BlockedTaskDoesNotHoldUpAnother) {
  WorkerPool pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  // The future is captured by copy, so the task does not depend on the test's local variable.
  EXPECT_TRUE(pool.Post([released] { released.wait(); }));
  EXPECT_TRUE(pool.Post([&] { second_ran.set_value(); }));
  EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  release.set_value();
}

TEST(WorkerPoolTest, IdleThreadsAreReusedThenEnd) {
  WorkerPool pool(std::chrono::milliseconds(100));
  for (int i = 0; i < 20; ++i) {
    std::promise<void> done;
    EXPECT_TRUE(pool.Post([&] { done.set_value(); }));
    done.get_future().wait();
    // Let the thread get back to waiting before the next task comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One task at a time needs one thread.
  EXPECT_LE(pool.threads(), 2u);
  // Waits up to 3 s for an idle limit of 100 ms, which leaves room for a slow machine.
  for (int i = 0; i < 300 && pool.threads() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.threads(), 0u);
  // And it grows again.
  std::promise<void> done;
  EXPECT_TRUE(pool.Post([&] { done.set_value(); }));
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(WorkerPoolTest, ThreadsFollowConcurrentTasks) {
  WorkerPool pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(pool.Post([&, released] {
      ++started;
      released.wait();
    }));
  }
  // The tasks count themselves in before blocking, so reaching 8 proves that all of them run at
  // the same time.
  for (int i = 0; i < 1000 && started < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(started.load(), 8);
  EXPECT_EQ(pool.threads(), 8u);
  release.set_value();
}

// With a single thread allowed and busy, Post must return false; queueing the task would leave it
// waiting behind a blocked one.
TEST(WorkerPoolTest, ATaskNoThreadCanTakeIsRefusedNotQueued) {
  WorkerPool pool(std::chrono::seconds(30), /*max_threads=*/1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  EXPECT_TRUE(pool.Post([released] { released.wait(); }));
  EXPECT_FALSE(pool.Post([&] { ++ran; }));
  release.set_value();
  // Once the thread is free again it takes the next task.
  std::promise<void> done;
  // Posts are refused until the thread has finished its task and is counted idle again, hence the
  // retries.
  for (int i = 0; i < 1000; ++i) {
    if (pool.Post([&] { done.set_value(); })) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The refused task was dropped for good and did not run later.
  EXPECT_EQ(ran.load(), 0);
}

TEST(WorkerPoolTest, ShutdownDropsWaitingTasksAndJoins) {
  auto pool = std::make_unique<WorkerPool>();
  std::atomic<int> ran{0};
  std::promise<void> in_first;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  EXPECT_TRUE(pool->Post([&, released] {
    in_first.set_value();
    released.wait();
    ++ran;
  }));
  // Makes sure the task is running, since Shutdown would drop one not yet started.
  in_first.get_future().wait();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  pool->Shutdown();  // waits for the running task
  EXPECT_EQ(ran.load(), 1);
  EXPECT_FALSE(pool->Post([&] { ++ran; }));  // dropped
  // The destructor calls Shutdown a second time, which finds no threads or tasks left.
  pool.reset();
  EXPECT_EQ(ran.load(), 1);
  releaser.join();
}

}  // namespace
}  // namespace corvane::server
