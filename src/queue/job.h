// A print job: one finished byte stream on its way to one printer, and its
// public summary. Its files are job_file.h's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/env.h"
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

// A job's bytes, shared by the job and an attempt sending them. Letting go of
// a large one (over kLargeJobBytes) hands the freed memory back to the system
// through env, which must outlive the bytes.
using JobBytes = std::shared_ptr<const std::string>;
inline constexpr std::size_t kLargeJobBytes = 1 << 20;
JobBytes HoldBytes(std::string data, platform::Env& env);

// The bytes that all JobBytes hold now, across queues: what stays in memory
// of jobs, which queued jobs on disk and ended ones no longer hold.
std::size_t JobBytesHeld();

// The stored fields of a job that change while it lives, copied out under
// the queue lock so its files can be written after the lock is released.
struct JobProgress {
  std::int64_t Attempts = 0;
  Time NextTry;
  std::string LastError;

  friend bool operator==(const JobProgress& a, const JobProgress& b) {
    return a.Attempts == b.Attempts && a.NextTry == b.NextTry && a.LastError == b.LastError;
  }
};

struct Job {
  // Fixed once the job is made; read without the queue lock.
  std::string ID;
  target::PrintTarget Target;
  std::string Name;
  Time Created;
  std::size_t Size = 0;  // the number of its bytes

  // Changed only under the queue lock.
  std::int64_t Attempts = 0;
  Time NextTry;  // the zero time: at once
  std::string LastError;
  JobState State = JobState::kQueued;

  // Not stored; under the queue lock.
  // The bytes, while no file holds them: from Submit until the job's file is
  // written; null after that (attempts read them back) and once it ends.
  JobBytes data;
  // Set when the job's file could not be written, to the text the request
  // answers: the job is never queued again, and ends with it unless the
  // attempt under way prints.
  std::string store_error;
  // Counts the changes that job events announce, so an event overtaken by a
  // later change is not sent after it.
  std::uint64_t changes = 0;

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

// Whether id can name a file inside the queue folder and nothing else: not
// empty, not "." or "..", and free of "/", "\" and NUL.
bool IsSafeJobId(std::string_view id);

}  // namespace corvane::queue
