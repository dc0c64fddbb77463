// A print job: one finished byte stream on its way to one printer, its public
// summary, and the file that keeps it across restarts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "target/print_target.h"
#include "util/json.h"
#include "util/result.h"
#include "util/time.h"

namespace corvane {

// Job states.
inline constexpr char kQueued[] = "queued";
inline constexpr char kPrinting[] = "printing";
inline constexpr char kPrinted[] = "printed";
inline constexpr char kFailed[] = "failed";
inline constexpr char kCancelled[] = "cancelled";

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

// The fields of a job that change while it lives, copied out under the queue
// lock so its file can be written after the lock is released.
struct JobProgress {
  std::int64_t Attempts = 0;
  Time NextTry;
  std::string LastError;
  std::string State;
};

// A change of a job's file: rewritten with content, or removed.
struct JobFileChange {
  std::uint64_t seq = 0;
  bool remove = false;
  std::string content;
};

struct Job {
  // Fixed once the job is made; read without the queue lock.
  std::string ID;
  PrintTarget Target;
  std::string Name;
  std::string Data;
  Time Created;

  // Changed only under the queue lock.
  std::int64_t Attempts = 0;
  Time NextTry;  // the zero time: at once
  std::string LastError;
  std::string State;

  // Not stored. Released after the first attempt, so Submit can stop waiting.
  Completion done;

  // Not stored; the queue's own bookkeeping.
  std::string key;         // TargetKey(Target), fixed
  std::uint64_t seq = 0;   // submission order, breaks ties of Created; fixed
  // Changes of the job's file are numbered under the queue lock and carried
  // out in that order by one thread at a time: a change that arrives while
  // another is under way waits for that thread, which carries it out next; a
  // change older than one already taken is dropped.
  std::uint64_t file_seq = 0;  // under the queue lock: the latest change numbered
  std::mutex file_mu;
  std::uint64_t file_taken = 0;  // under file_mu: the latest change taken
  bool file_busy = false;        // under file_mu: a thread is carrying out changes
  std::optional<JobFileChange> file_next;  // under file_mu: the change waiting for it
  bool file_written = false;  // under file_mu: the file may exist (a write began, or loaded)

  // REQUIRES: the queue lock (or no other thread knows the job).
  JobProgress Progress() const { return {Attempts, NextTry, LastError, State}; }

  // {id, state, attempts, error, printer, name, created}, made fresh.
  // REQUIRES: the queue lock.
  Json Summary() const;
};

// The job file: compact JSON, members id, target, name, data (Base64),
// attempts, created, next_try, last_error, state, in that order.
std::string EncodeJobFile(const Job& job, const JobProgress& progress);

// Reads a job file leniently into job's stored fields; job should be fresh.
Status DecodeJobFile(std::string_view text, Job& job);

// Whether id can name a file inside the queue folder and nothing else: not
// empty, not "." or "..", and free of "/", "\" and NUL.
bool IsSafeJobId(std::string_view id);

}  // namespace corvane
