// The queue folder, kept in step with the jobs: one file per job that may
// still print. Changes of one job's file are carried out in the order the job
// changed, and each is on disk before the change is announced to anyone.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "queue/job.h"
#include "queue/job_files.h"

namespace corvane::queue {

class JobStore {
 public:
  // What a job's file must hold now: its changing stored fields, or nothing
  // once the job has ended. Called with no lock of the store held.
  using Snapshot = std::function<std::optional<JobProgress>()>;

  // dir is the queue folder; files must outlive the store.
  JobStore(std::string dir, JobFiles& files);
  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  // Reads every stored job, in file-name order, fixed fields and progress
  // only. Files that cannot be read or decoded, or whose id is empty or not a
  // safe file name, are skipped and left in place; leftovers of an
  // interrupted replace are removed. Call before any Sync.
  std::vector<std::shared_ptr<Job>> Load();

  // Brings the job's file in step with what snapshot returns: written
  // (atomically, flushed) or removed (durably). The snapshot is taken once
  // every earlier Sync of the same job has finished, so when Sync returns
  // the file reflects every change the caller made before calling it. A job
  // that never had a file is not removed. Failures are ignored: the job goes
  // on in memory.
  void Sync(const Job& job, const Snapshot& snapshot);

 private:
  // One job's file: Syncs of the job take turns on mu.
  struct Slot {
    std::mutex mu;
    bool exists = false;  // under mu: the file may exist (a write began, or it was loaded)
  };

  std::string Dir();
  std::string PathOf(const std::string& id);
  std::shared_ptr<Slot> SlotOf(const std::string& id);
  void DropSlot(const std::string& id, const std::shared_ptr<Slot>& slot);

  const std::string dir_;
  JobFiles& files_;
  std::mutex mu_;  // over slots_; never held during file work
  std::unordered_map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace corvane::queue
