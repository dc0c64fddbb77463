// The persistent print queue: every job that does not print at once is stored
// as a file until it ends, and a queued job's bytes are only in its file; a
// scheduler hands each printer its oldest queued job, one at a time per
// printer, and a delivery worker probes the printer, reads the bytes back and
// sends. Failed jobs are retried every RetryEverySeconds until they print or
// are older than MaxAgeHours at a failed attempt. The live jobs are bounded in
// number and in bytes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "platform/env.h"
#include "platform/log.h"
#include "printer/printers.h"
#include "queue/clock.h"
#include "queue/job.h"
#include "queue/job_control.h"
#include "queue/job_store.h"
#include "queue/submitter.h"
#include "util/json.h"
#include "util/periodic.h"

namespace corvane::queue {

// Receives each job event: {event:"job", id, state, error, attempts, printer}.
using EventSink = std::function<void(const Json& event)>;

// Timings and seams. The defaults are the agent's; tests shorten the waits and
// move time by hand.
struct QueueOptions {
  Clock* clock = nullptr;                       // the system clock when null
  platform::Logger* log = nullptr;              // where file failures are told; nowhere when null
  std::chrono::milliseconds tick{2000};         // the scheduler's ticker period
  std::chrono::milliseconds submit_wait{8000};  // how long Submit waits for a first attempt
  // How long a new job may live in memory only while its first attempt runs.
  // A job that prints within it never touches the disk; one that fails is
  // written by its attempt; one still unsettled is written then, before
  // Submit goes on waiting.
  std::chrono::milliseconds first_write_after{100};
  // The bounds on the live jobs (queued and printing): a job beyond either is
  // refused. The bytes are those of the jobs, which queued jobs keep on disk.
  std::size_t max_jobs = 1000;
  std::size_t max_bytes = std::size_t{256} << 20;
};

class Queue final : public JobSubmitter, public JobControl {
 public:
  // dir is the queue folder, reached through env. env, cfg, printers and the
  // options' seams must outlive the queue; cfg is read at every attempt.
  Queue(platform::Env& env, std::string dir, const config::Config& cfg, printer::Printers& printers,
        QueueOptions options = {});
  // Stops the scheduler and waits for the attempts under way. The agent never
  // destroys its queue: at exit a job being sent is abandoned in its file.
  ~Queue() override;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Reads the stored jobs back as queued, their bytes left in their files.
  // Call once, before Start. Files that cannot be read or decoded, or whose
  // id is empty or not a safe file name, are skipped and left in place;
  // leftovers of an interrupted replace are removed (see JobStore::Load).
  // The job's key is the id inside the file; a later file (by name) with the
  // same id replaces an earlier one. Stored jobs are loaded even beyond the
  // bounds; new ones wait for room.
  void Load();

  // Starts the scheduler thread: a pass at every tick and at every wake-up.
  void Start();

  // Queues a new job, wakes the scheduler and waits up to submit_wait for
  // its first attempt; returns the job's summary. A job the summary calls
  // queued is in its file, and its bytes are no longer in memory. Fails,
  // queueing nothing, when a bound is reached, and when the job's file cannot
  // be written: the job then ends failed with that error, unless its first
  // attempt, under way, prints it (a summary is answered while it is still
  // printing; it is never retried).
  Result<Json> Submit(const target::PrintTarget& target, const std::string& name, std::string data) override;

  // Summaries of the live jobs (oldest first), then of the ended ones kept in
  // the history, oldest first.
  Json List();

  std::vector<LiveJob> LiveJobs() override;

  // Cancels a queued job: true when id names a live job that was not being
  // printed, once its file is gone. No event, no wake-up.
  bool Cancel(const std::string& id) override;

  // Makes a queued job due at once and wakes the scheduler (whatever id is);
  // true when id names a live job, printing or not.
  bool RetryNow(const std::string& id) override;

  // The number of live jobs, queued and printing.
  std::size_t Pending();

  // Sets where job events go; events before this are dropped.
  void SetEmit(EventSink emit);

  // One scheduling pass: each printer not busy gets its oldest queued job if
  // that job is due. The scheduler runs it; tests that do not Start the
  // queue call it to drive scheduling step by step.
  void Schedule();

 private:
  // What the job's files must hold now.
  JobStore::Wanted WantedFiles(const Job& job);
  // Brings the job's files in step with the job, durably, before the caller
  // tells anyone of the change it made. Once the job file is written, the
  // bytes leave memory; when it cannot be, the job can never be queued, and
  // ends failed now unless an attempt is under way. Returns the event of that
  // end, which the caller sends.
  std::optional<Json> SyncFiles(const std::shared_ptr<Job>& job);
  // Sends event, the announcement of the job's change number change, unless a
  // later change was announced meanwhile.
  void Announce(const Job& job, std::uint64_t change, const Json& event);
  void Emit(const Json& event);
  // The bytes an attempt sends: from memory while no file holds them, else
  // read back from the job file.
  Result<JobBytes> BytesOf(const std::shared_ptr<Job>& job);

  // The live jobs, oldest first. REQUIRES: mu_ held.
  std::vector<const Job*> LiveLocked() const;
  void Wake();
  void StartWorker(const std::shared_ptr<Job>& job);
  // A delivery worker: attempts job, then each next due job of its printer.
  void Deliver(std::shared_ptr<Job> job);
  // Marks the printer's oldest queued job printing and returns it, when it is
  // due and the printer is not busy; otherwise null.
  std::shared_ptr<Job> TakeNext(const std::string& key);
  // Takes each free printer's next job (only_key's alone, when given): its
  // oldest queued job, when that is due at now. Each job taken is marked
  // printing and its printer busy. REQUIRES: mu_.
  std::vector<std::shared_ptr<Job>> TakeDueLocked(std::optional<std::string_view> only_key, const Time& now);
  // One delivery attempt: probe, send when the printer is ready, record the
  // outcome, write or remove the file, then release the submitter and send
  // the event.
  void Attempt(const std::shared_ptr<Job>& job);
  void WorkerDone();
  // Takes an ended job out of the live ones into the history, with its
  // summary only; returns its bytes, for the caller to let go of after the
  // lock. REQUIRES: mu_.
  JobBytes EndLocked(const std::shared_ptr<Job>& job);

  platform::Env& env_;
  const config::Config& cfg_;
  printer::Printers& printers_;
  Clock& clock_;
  JobStore store_;
  const std::chrono::milliseconds tick_;
  const std::chrono::milliseconds submit_wait_;
  const std::chrono::milliseconds first_write_after_;
  const std::size_t max_jobs_;
  const std::size_t max_bytes_;

  // Never held during probes, sends, file operations, waits or event delivery.
  std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Job>> jobs_;  // live, by ID
  std::size_t live_bytes_ = 0;                                  // of jobs_
  std::deque<Json> history_;                                    // summaries of ended jobs, oldest first
  std::set<std::string, std::less<>> busy_;                     // keys with a worker
  std::shared_ptr<const EventSink> emit_;
  std::uint64_t next_seq_ = 0;
  int workers_ = 0;
  std::condition_variable idle_;  // workers_ dropped

  std::atomic<bool> stopping_{false};  // the queue is going; workers read it freely
  // Runs Schedule at every tick and at every wake-up, at most one pending.
  Periodic scheduler_;
};

}  // namespace corvane::queue
