// The system's files, with operations that tests record, stop or fail.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "testing/system_env.h"

namespace corvane::testing {

// The error of a write on a full disk, as the platform gives it.
inline Error DiskFullError(const std::string& path = "queue/x.json.tmp-00000000") {
  return MakeSystemError("write " + path, ErrorCause::kDiskFull, "No space left on device");
}

// The system's Env, with every durable write, removal and read recorded, and
// gates that stop operations until opened, to put one thread's file work
// behind another's.
class GatedEnv final : public platform::EnvWrapper {
 public:
  GatedEnv() : EnvWrapper(SystemEnv()) {}

  struct Write {
    std::string path;
    std::size_t size;
  };

  void MakeFolders(const std::string& dir) override {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (make_dir_gate_) {
        make_dir_gate_ = false;
        Stop(lock);
      }
    }
    target().MakeFolders(dir);
  }
  Result<std::string> ReadFile(const std::string& path) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      reads_.push_back(path);
    }
    return target().ReadFile(path);
  }

  Status ReplaceFile(const std::string& path, std::string_view data, int mode) override {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (replace_gate_) Stop(lock);
      if (write_error_) {
        ++refused_;
        return *write_error_;
      }
    }
    Status st = target().ReplaceFile(path, data, mode);
    std::lock_guard<std::mutex> lock(mu_);
    log_.push_back("replace " + path);
    writes_.push_back({path, data.size()});
    return st;
  }
  Status RemoveFile(const std::string& path) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (remove_error_) return *remove_error_;
    }
    Status st = target().RemoveFile(path);
    std::lock_guard<std::mutex> lock(mu_);
    log_.push_back("remove " + path);
    return st;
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
  // Makes every later write fail with error (none: writes work again).
  void FailWrites(std::optional<Error> error = DiskFullError()) {
    std::lock_guard<std::mutex> lock(mu_);
    write_error_ = std::move(error);
  }
  // Makes every later removal fail with error (none: removals work again).
  void FailRemoves(std::optional<Error> error) {
    std::lock_guard<std::mutex> lock(mu_);
    remove_error_ = std::move(error);
  }
  // Operations stopped at a gate so far.
  int stopped() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stopped_;
  }
  // Writes failed by FailWrites so far.
  int refused() const {
    std::lock_guard<std::mutex> lock(mu_);
    return refused_;
  }
  // The writes and removals that were carried out, in order.
  std::vector<std::string> log() const {
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
  }
  // The writes carried out, with their sizes.
  std::vector<Write> writes() const {
    std::lock_guard<std::mutex> lock(mu_);
    return writes_;
  }
  // The paths read, in order.
  std::vector<std::string> reads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return reads_;
  }

 private:
  void Stop(std::unique_lock<std::mutex>& lock) {
    ++stopped_;
    const int opened = opened_;
    cv_.wait(lock, [&] { return opened_ != opened; });
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool replace_gate_ = false;
  bool make_dir_gate_ = false;
  int opened_ = 0;
  int stopped_ = 0;
  int refused_ = 0;
  std::optional<Error> write_error_;
  std::optional<Error> remove_error_;
  std::vector<std::string> log_;
  std::vector<Write> writes_;
  std::vector<std::string> reads_;
};

}  // namespace corvane::testing
