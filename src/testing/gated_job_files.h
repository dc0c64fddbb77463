// Job files on the real disk whose operations tests record, stop or fail.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "queue/job_files.h"

namespace corvane::testing {

// The disk, with every write and removal recorded, and gates that stop
// operations until opened, to put one thread's file work behind another's.
class GatedJobFiles final : public queue::JobFiles {
 public:
  void MakeDir(const std::string& dir) override {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (make_dir_gate_) {
        make_dir_gate_ = false;
        Stop(lock);
      }
    }
    queue::DiskJobFiles().MakeDir(dir);
  }
  std::vector<std::string> List(const std::string& dir) override { return queue::DiskJobFiles().List(dir); }
  Result<std::string> Read(const std::string& path) override { return queue::DiskJobFiles().Read(path); }

  Status Replace(const std::string& path, std::string_view data) override {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (replace_gate_) Stop(lock);
      if (fail_) return MakeError("disco lleno");
    }
    Status st = queue::DiskJobFiles().Replace(path, data);
    Record("replace " + path);
    return st;
  }
  void Remove(const std::string& path) override {
    queue::DiskJobFiles().Remove(path);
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

}  // namespace corvane::testing
