#include "server/message_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <random>
#include <thread>
#include <vector>

namespace corvane::server {
namespace {

// A grant that records when it comes.
struct Flag {
  MessageBudget::Granted Set() {
    return [this] { ++calls; };
  }
  int calls = 0;
};

TEST(MessageBudgetTest, GrowsWhileThereIsRoomAndWaitsForIt) {
  MessageBudget budget(10, 10);
  const auto a = budget.Open(), b = budget.Open();
  Flag fb;
  EXPECT_TRUE(budget.Grow(a, 7, nullptr));
  EXPECT_FALSE(budget.Grow(b, 5, fb.Set()));
  EXPECT_EQ(budget.held(), 7u);
  EXPECT_TRUE(budget.Grow(a, 7, nullptr));  // what it already holds
  budget.Complete(a);
  EXPECT_EQ(fb.calls, 0);  // done reading, but its bytes are still in use
  budget.Close(a);
  EXPECT_EQ(fb.calls, 1);
  EXPECT_EQ(budget.held(), 5u);
  budget.Close(b);
  EXPECT_EQ(budget.held(), 0u);
}

// Two half-read messages that both fit only if neither grows further must not
// be joined by a third: then none of them could finish.
TEST(MessageBudgetTest, NeverLetsHalfReadMessagesWaitForOneAnother) {
  MessageBudget budget(10, 6);
  const auto a = budget.Open(), b = budget.Open(), c = budget.Open();
  Flag fb, fc;
  ASSERT_TRUE(budget.Grow(a, 4, nullptr));
  ASSERT_TRUE(budget.Grow(b, 4, nullptr));
  // 9 of 10 would fit, but a and b could then not both reach 6.
  EXPECT_FALSE(budget.Grow(c, 1, fc.Set()));
  EXPECT_TRUE(budget.Grow(a, 6, nullptr));  // a can finish: it goes on
  EXPECT_FALSE(budget.Grow(b, 6, fb.Set()));
  budget.Close(a);
  EXPECT_EQ(fc.calls, 1);
  EXPECT_EQ(fb.calls, 1);
  EXPECT_EQ(budget.held(), 7u);
}

TEST(MessageBudgetTest, ClosingAWaitingShareDropsItsGrant) {
  MessageBudget budget(4, 4);
  const auto a = budget.Open(), b = budget.Open();
  Flag fb;
  ASSERT_TRUE(budget.Grow(a, 4, nullptr));
  EXPECT_FALSE(budget.Grow(b, 2, fb.Set()));
  budget.Close(b);
  budget.Close(a);
  EXPECT_EQ(fb.calls, 0);
  EXPECT_EQ(budget.held(), 0u);
  budget.Close(a);  // closed twice: nothing happens
  EXPECT_FALSE(budget.Grow(a, 1, nullptr));
}

// Many readers growing their messages step by step, each waiting for its
// grants, all finish; the budget is never exceeded.
TEST(MessageBudgetTest, EveryMessageFinishesUnderLoad) {
  constexpr std::size_t kTotal = 64, kLargest = 32;
  MessageBudget budget(kTotal, kLargest);
  std::atomic<std::size_t> in_use{0}, peak{0};
  std::atomic<int> finished{0};
  constexpr int kThreads = 12, kMessages = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int m = 0; m < kMessages; ++m) {
        const std::size_t size = 1 + rng() % kLargest;
        const MessageBudget::Id id = budget.Open();
        std::size_t held = 0;
        while (held < size) {
          const std::size_t to = std::min(size, held * 2 + 1);
          std::mutex mu;
          std::condition_variable cv;
          bool granted = false;
          if (!budget.Grow(id, to, [&] {
                std::lock_guard<std::mutex> lock(mu);
                granted = true;
                cv.notify_all();
              })) {
            std::unique_lock<std::mutex> lock(mu);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return granted; }))
                << "a message never got room";
          }
          const std::size_t now = in_use += to - held;
          std::size_t p = peak;
          while (now > p && !peak.compare_exchange_weak(p, now)) {
          }
          held = to;
        }
        budget.Complete(id);
        in_use -= held;
        budget.Close(id);
      }
      ++finished;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(finished.load(), kThreads);
  EXPECT_LE(peak.load(), kTotal);
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace corvane::server
