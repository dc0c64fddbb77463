/*
 * Runs tasks on threads that are started on demand and end after a time without work. One mutex
 * guards the queue, the thread list and the idle count; tasks run and threads are joined outside
 * it. A thread cannot join itself, so it leaves its list position in ended_ for a later Post or
 * for Shutdown to collect.
 */
#include "server/worker_pool.h"

#include <system_error>

namespace corvane::server {

WorkerPool::WorkerPool(std::chrono::milliseconds idle_exit, std::size_t max_threads)
    : idle_exit_(idle_exit), max_threads_(max_threads) {}

WorkerPool::~WorkerPool() { Shutdown(); }

void WorkerPool::ReapLocked(std::vector<std::thread>& out) {
  for (auto it : ended_) {
    out.push_back(std::move(*it));
    threads_.erase(it);
  }
  ended_.clear();
}

bool WorkerPool::Post(std::function<void()> task) {
  std::vector<std::thread> done;
  bool taken = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return false;
    ReapLocked(done);
    // A notified thread counts as idle until it wakes, so queued tasks are set against idle
    // threads: with one idle and one already queued, a new thread is started.
    if (tasks_.size() < idle_) {
      tasks_.push_back(std::move(task));
      cv_.notify_one();
    } else {
      taken = StartThreadLocked();
      // The new thread cannot find the queue empty, because it needs mu_, which is still held
      // here.
      if (taken) tasks_.push_back(std::move(task));
    }
  }
  // Joined after mu_ is released, so other callers do not wait for threads to finish.
  for (std::thread& t : done) t.join();
  return taken;
}

bool WorkerPool::StartThreadLocked() {
  if (threads_.size() >= max_threads_) return false;
  // The empty entry comes first because the thread needs its own list position as an argument.
  threads_.emplace_back();
  auto it = std::prev(threads_.end());
  try {
    *it = std::thread([this, it] { Run(it); });
  } catch (const std::system_error&) {
    threads_.erase(it);
    return false;
  }
  return true;
}

void WorkerPool::Run(std::list<std::thread>::iterator self) {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    if (tasks_.empty() && !stopping_) {
      ++idle_;
      const bool woken = cv_.wait_for(lock, idle_exit_, [&] { return stopping_ || !tasks_.empty(); });
      --idle_;
      if (!woken) break;
    }
    if (stopping_) return;  // Shutdown joins every thread itself
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // whatever it held goes before the lock is taken again
    lock.lock();
  }
  ended_.push_back(self);
}

void WorkerPool::Shutdown() {
  std::list<std::thread> threads;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    // Swapping lists keeps every position valid, and threads listed in ended_ move along, to be
    // joined below.
    threads.swap(threads_);
    ended_.clear();
    dropped.swap(tasks_);
  }
  cv_.notify_all();
  // Destroyed without the lock, since what a task holds may run code of its own.
  dropped.clear();
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
}

std::size_t WorkerPool::threads() {
  std::lock_guard<std::mutex> lock(mu_);
  return threads_.size() - ended_.size();
}

}  // namespace corvane::server
