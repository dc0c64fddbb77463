// The last step of every print method: the copies, then the queue.
#pragma once

#include <cstdint>
#include <string>

#include "queue/submitter.h"
#include "util/json.h"
#include "util/result.h"

namespace corvane::server {

// Repeats the built job for the copies asked for and submits it to the queue
// under job_name. A build error, or a copies error (see escpos::Repeat), is
// returned and nothing is submitted; the queue's refusal is returned as it is.
Result<Json> SubmitCopies(queue::JobSubmitter& queue, const target::PrintTarget& printer,
                          const std::string& job_name, Result<std::string> built, std::int64_t copies);

}  // namespace corvane::server
