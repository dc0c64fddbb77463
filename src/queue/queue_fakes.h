// Fakes for testing the queue: a clock moved by hand, a scriptable printer
// layer and a file layer that records, delays or fails operations.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "printer/printers.h"
#include "queue/clock.h"
#include "queue/job_files.h"

namespace corvane {

// Polls pred until it holds or limit passes; returns its last value. For
// waiting on other threads in tests, never for measuring speed.
inline bool WaitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class FakeClock final : public Clock {
 public:
  explicit FakeClock(Time start = Time::FromUnixNanos(1'700'000'000'000'000'000)) : ns_(start.UnixNanos()) {}
  Time Now() override { return Time::FromUnixNanos(ns_.load()); }
  void Advance(std::chrono::nanoseconds d) { ns_ += d.count(); }
  void Set(Time t) { ns_ = t.UnixNanos(); }

 private:
  std::atomic<std::int64_t> ns_;
};

// Printers by target key: each answers "ok" and accepts every send unless told
// otherwise. A held printer keeps its probes waiting until released.
class FakePrinters final : public Printers {
 public:
  struct Sent {
    std::string key;
    std::string name;
    std::string data;
  };

  void SetStatus(const std::string& key, const std::string& state, const std::string& detail = "") {
    std::lock_guard<std::mutex> lock(mu_);
    status_[key] = PrinterStatus{key, state, state == "ok", "", detail, 0};
  }
  void SetSendError(const std::string& key, const std::string& message) {
    std::lock_guard<std::mutex> lock(mu_);
    send_error_[key] = message;
  }
  void Hold(const std::string& key) {
    std::lock_guard<std::mutex> lock(mu_);
    held_.insert(key);
  }
  void Release(const std::string& key) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      held_.erase(key);
    }
    cv_.notify_all();
  }
  // Releases every printer for good (before a queue is destroyed).
  void ReleaseAll() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      held_.clear();
      released_for_good_ = true;
    }
    cv_.notify_all();
  }

  PrinterStatus Probe(const PrintTarget& target) override {
    const std::string key = TargetKey(target);
    std::unique_lock<std::mutex> lock(mu_);
    ++probes_[key];
    if (held_.count(key) != 0) {
      ++waiting_[key];
      cv_.wait(lock, [&] { return released_for_good_ || held_.count(key) == 0; });
      --waiting_[key];
    }
    auto it = status_.find(key);
    PrinterStatus s = it != status_.end() ? it->second : PrinterStatus{key, "ok", true, "", "", 0};
    return s;
  }

  Status Send(const PrintTarget& target, const std::string& job_name, const std::string& data) override {
    const std::string key = TargetKey(target);
    std::lock_guard<std::mutex> lock(mu_);
    auto it = send_error_.find(key);
    if (it != send_error_.end() && !it->second.empty()) return MakeError(it->second);
    sent_.push_back({key, job_name, data});
    return Status::Ok();
  }

  std::vector<Sent> sent() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
  }
  int probes(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = probes_.find(key);
    return it == probes_.end() ? 0 : it->second;
  }
  // The number of probes of key waiting on a hold.
  int waiting(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = waiting_.find(key);
    return it == waiting_.end() ? 0 : it->second;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, PrinterStatus> status_;
  std::map<std::string, std::string> send_error_;
  std::set<std::string> held_;
  bool released_for_good_ = false;
  std::map<std::string, int> probes_;
  std::map<std::string, int> waiting_;
  std::vector<Sent> sent_;
};

// The disk, with every write and removal recorded, and gates that stop
// operations until opened, to put one thread's file work behind another's.
class GatedJobFiles final : public JobFiles {
 public:
  void MakeDir(const std::string& dir) override {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (make_dir_gate_) {
        make_dir_gate_ = false;
        Stop(lock);
      }
    }
    DiskJobFiles().MakeDir(dir);
  }
  std::vector<std::string> List(const std::string& dir) override { return DiskJobFiles().List(dir); }
  Result<std::string> Read(const std::string& path) override { return DiskJobFiles().Read(path); }

  Status Replace(const std::string& path, std::string_view data) override {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (replace_gate_) Stop(lock);
      if (fail_) return MakeError("disco lleno");
    }
    Status st = DiskJobFiles().Replace(path, data);
    Record("replace " + path);
    return st;
  }
  void Remove(const std::string& path) override {
    DiskJobFiles().Remove(path);
    Record("remove " + path);
  }

  // Stops every write until Open.
  void CloseReplaces() {
    std::lock_guard<std::mutex> lock(mu_);
    replace_gate_ = true;
  }
  // Stops the next folder check (made before any file operation) until Open.
  void CloseNextMakeDir() {
    std::lock_guard<std::mutex> lock(mu_);
    make_dir_gate_ = true;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      replace_gate_ = make_dir_gate_ = false;
      ++opened_;
    }
    cv_.notify_all();
  }
  // Makes every later write fail, as on a full disk.
  void FailWrites(bool fail) {
    std::lock_guard<std::mutex> lock(mu_);
    fail_ = fail;
  }
  // Operations stopped at a gate so far.
  int stopped() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stopped_;
  }
  std::vector<std::string> log() const {
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
  }

 private:
  void Stop(std::unique_lock<std::mutex>& lock) {
    ++stopped_;
    const int opened = opened_;
    cv_.wait(lock, [&] { return opened_ != opened; });
  }
  void Record(std::string op) {
    std::lock_guard<std::mutex> lock(mu_);
    log_.push_back(std::move(op));
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool replace_gate_ = false;
  bool make_dir_gate_ = false;
  int opened_ = 0;
  int stopped_ = 0;
  bool fail_ = false;
  std::vector<std::string> log_;
};

}  // namespace corvane
