// A print job: one finished byte stream on its way to one printer, its public
// summary, and the file that keeps it across restarts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "target/print_target.h"
#include "util/json.h"
#include "util/result.h"
#include "util/time.h"

namespace corvane::queue {

enum class JobState { kQueued, kPrinting, kPrinted, kFailed, kCancelled };

// The state's word in summaries and events: "queued", "printing", ...
std::string_view StateName(JobState state);

// Whether a job in this state has ended: printed, failed or cancelled.
bool IsFinal(JobState state);

// A signal released at most once; waiters return as soon as it is.
class Completion {
 public:
  void Release();
  // Returns true when the signal was released within limit.
  bool WaitFor(std::chrono::nanoseconds limit);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

// The stored fields of a job that change while it lives, copied out under
// the queue lock so its file can be written after the lock is released.
struct JobProgress {
  std::int64_t Attempts = 0;
  Time NextTry;
  std::string LastError;
};

struct Job {
  // Fixed once the job is made; read without the queue lock.
  std::string ID;
  target::PrintTarget Target;
  std::string Name;
  std::string Data;
  Time Created;

  // Changed only under the queue lock.
  std::int64_t Attempts = 0;
  Time NextTry;  // the zero time: at once
  std::string LastError;
  JobState State = JobState::kQueued;

  // Not stored. Released after the first attempt, so Submit can stop waiting.
  Completion done;

  // Not stored; the queue's own bookkeeping.
  std::string key;        // TargetKey(Target), fixed
  std::uint64_t seq = 0;  // submission order, breaks ties of Created; fixed

  // REQUIRES: the queue lock (or no other thread knows the job).
  JobProgress Progress() const { return {Attempts, NextTry, LastError}; }

  // {id, state, attempts, error, printer, name, created}, made fresh.
  // REQUIRES: the queue lock.
  Json Summary() const;
};

// The job file: compact JSON, members id, target, name, data (Base64),
// attempts, created, next_try, last_error, state, in that order. Only a job
// that may still print has a file, and a job being sent is stored as it was
// before the attempt began, so the state written is always "queued".
std::string EncodeJobFile(const Job& job, const JobProgress& progress);

// Reads a job file leniently into job's stored fields; job should be fresh.
// The stored state is checked to be text and otherwise ignored: a job read
// back is queued whatever its file says.
Status DecodeJobFile(std::string_view text, Job& job);

// Whether id can name a file inside the queue folder and nothing else: not
// empty, not "." or "..", and free of "/", "\" and NUL.
bool IsSafeJobId(std::string_view id);

}  // namespace corvane::queue
