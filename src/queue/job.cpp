/*
 * Keeps one process-wide total of job bytes, raised when HoldBytes wraps a buffer and lowered by
 * that buffer's deleter, beside the completion signal, state words, summary and id check for jobs.
 */
#include "queue/job.h"

#include <atomic>

namespace corvane::queue {
namespace {

// Atomic because the last reference to a buffer can be dropped on any thread, without a common
// lock.
std::atomic<std::size_t> held{0};

}  // namespace

JobBytes HoldBytes(std::string data, platform::Env& env) {
  held += data.size();
  return JobBytes(new std::string(std::move(data)), [&env](const std::string* bytes) {
    // Read before the delete, as the total and the size test still need it.
    const std::size_t size = bytes->size();
    delete bytes;
    held -= size;
    if (size > kLargeJobBytes) env.ReturnFreeMemory();
  });
}

std::size_t JobBytesHeld() { return held; }

void Completion::Release() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (released_) return;
    released_ = true;
  }
  cv_.notify_all();
}

bool Completion::WaitFor(std::chrono::nanoseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate is tested before sleeping, so an earlier release returns true at once; a
  // spurious wakeup resumes the wait.
  return cv_.wait_for(lock, limit, [this] { return released_; });
}

std::string_view StateName(JobState state) {
  switch (state) {
    case JobState::kQueued:
      return "queued";
    case JobState::kPrinting:
      return "printing";
    case JobState::kPrinted:
      return "printed";
    case JobState::kFailed:
      return "failed";
    case JobState::kCancelled:
      return "cancelled";
  }
  return "queued";
}

bool IsFinal(JobState state) {
  return state == JobState::kPrinted || state == JobState::kFailed || state == JobState::kCancelled;
}

Json Job::Summary() const {
  Json s = Json::object();
  s["id"] = ID;
  s["state"] = StateName(State);
  s["attempts"] = Attempts;
  s["error"] = LastError;
  s["printer"] = key.empty() ? target::TargetKey(Target) : key;
  s["name"] = Name;
  s["created"] = Created.Rfc3339();
  return s;
}

bool IsSafeJobId(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  // The explicit length 3 keeps NUL in the set; a view of the bare literal would end before it.
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace corvane::queue
