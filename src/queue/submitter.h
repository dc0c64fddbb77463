// Handing a finished byte stream to the print queue.
#pragma once

#include <string>

#include "target/print_target.h"
#include "util/json.h"
#include "util/result.h"

namespace corvane::queue {

class JobSubmitter {
 public:
  virtual ~JobSubmitter() = default;
  // Stores a job for target named name (empty: the default name), waits up to
  // 8 seconds for its first attempt, and returns the job's summary. Fails,
  // with a text for the page, when the queue cannot take the job: it is full,
  // or the job's file cannot be written; nothing is queued then.
  virtual Result<Json> Submit(const target::PrintTarget& target, const std::string& name,
                              std::string data) = 0;
};

}  // namespace corvane::queue
