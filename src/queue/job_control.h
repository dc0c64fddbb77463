// What a person at the till can see and do with the queue's live jobs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "queue/job.h"
#include "util/time.h"

namespace corvane::queue {

// A live job as the tray lists it.
struct LiveJob {
  std::string id;
  target::PrintTarget target;  // as the page named it
  JobState state = JobState::kQueued;
  std::int64_t attempts = 0;
  std::string error;  // the last attempt's; empty before the first ends
  Time created;
};

class JobControl {
 public:
  virtual ~JobControl() = default;
  // The jobs not ended yet, queued or printing, oldest first.
  virtual std::vector<LiveJob> LiveJobs() = 0;
  // Ends a queued job: false when id names none, or it is being printed.
  virtual bool Cancel(const std::string& id) = 0;
  // Makes a queued job due at once: false when id names no live job.
  virtual bool RetryNow(const std::string& id) = 0;
};

}  // namespace corvane::queue
