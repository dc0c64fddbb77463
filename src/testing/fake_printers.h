// A printer layer for tests: printers by target key whose states a test sets.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "printer/printers.h"

namespace corvane::testing {

// Each printer answers "ok" and accepts every send unless told otherwise. A
// held printer keeps its probes waiting until released. Probes and sends are
// recorded, and so is the most probes that ran at once.
class FakePrinters final : public printer::Printers {
 public:
  struct Sent {
    std::string key;
    std::string name;
    std::string data;
  };

  // The state (and its detail and warning) that probes of key report from now on.
  void SetStatus(const std::string& key, const std::string& state, const std::string& detail = "",
                 const std::string& warning = "") {
    std::lock_guard<std::mutex> lock(mu_);
    status_[key] = printer::PrinterStatus{"", state, state == "ok", warning, detail, 0};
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

  // Reports what was probed as the host, or where any other printer is.
  printer::PrinterStatus Probe(const target::PrintTarget& target) override {
    const std::string key = target::TargetKey(target);
    std::unique_lock<std::mutex> lock(mu_);
    probe_log_.push_back(key);
    ++probes_[key];
    peak_probing_ = std::max(peak_probing_, ++probing_);
    if (held_.count(key) != 0) {
      ++waiting_[key];
      cv_.wait(lock, [&] { return released_for_good_ || held_.count(key) == 0; });
      --waiting_[key];
    }
    auto it = status_.find(key);
    printer::PrinterStatus s =
        it != status_.end() ? it->second : printer::PrinterStatus{"", "ok", true, "", "", 0};
    s.Printer = target.network() != nullptr ? target.network()->host : target::TargetAddress(target);
    --probing_;
    return s;
  }

  Status Send(const target::PrintTarget& target, const std::string& job_name,
              const std::string& data) override {
    const std::string key = target::TargetKey(target);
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
  // The keys probed since the last call, in order.
  std::vector<std::string> TakeProbes() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::exchange(probe_log_, {});
  }
  // Probes running at this moment, and the most that ever ran at once.
  int probing() const {
    std::lock_guard<std::mutex> lock(mu_);
    return probing_;
  }
  int peak_probing() const {
    std::lock_guard<std::mutex> lock(mu_);
    return peak_probing_;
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
  std::map<std::string, printer::PrinterStatus> status_;
  std::map<std::string, std::string> send_error_;
  std::set<std::string> held_;
  bool released_for_good_ = false;
  std::map<std::string, int> probes_;
  std::vector<std::string> probe_log_;
  std::map<std::string, int> waiting_;
  int probing_ = 0;
  int peak_probing_ = 0;
  std::vector<Sent> sent_;
};

}  // namespace corvane::testing
