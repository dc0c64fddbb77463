// Threads that run connections' requests away from the I/O thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::server {

// Grows a thread whenever a task arrives and no thread is idle, so a task
// never waits behind another (a request may block for a long time: a
// question to the user, a print waiting for its first attempt). Each
// connection posts at most one task at a time, so the threads never outnumber
// the connections with work; a thread idle for idle_exit ends. At most
// max_threads run at once.
class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::milliseconds idle_exit = std::chrono::seconds(30),
                      std::size_t max_threads = 4096);
  // Shutdown.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Hands task to an idle thread or a new one. Returns false, and drops the
  // task, when every thread is busy and no other can be started (the limit,
  // or the system refusing one); the caller then fails its request.
  [[nodiscard]] bool Post(std::function<void()> task);

  // Drops the tasks not yet started, waits for the running ones and joins
  // every thread. Later posts are dropped.
  void Shutdown();

  // Threads alive at this moment.
  std::size_t threads();

 private:
  void Run(std::list<std::thread>::iterator self);
  void ReapLocked(std::vector<std::thread>& out);  // REQUIRES: mu_ held
  bool StartThreadLocked();                        // REQUIRES: mu_ held

  const std::chrono::milliseconds idle_exit_;
  const std::size_t max_threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::list<std::thread> threads_;
  std::vector<std::list<std::thread>::iterator> ended_;  // threads that returned, not yet joined
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace corvane::server
