/*
 * Takes a build result through the copies step to the queue, returning at the first error so that
 * Submit is reached only with a finished job.
 */
#include "server/submit_copies.h"

#include <utility>

#include "escpos/copies.h"

namespace corvane::server {

Result<Json> SubmitCopies(queue::JobSubmitter& queue, const target::PrintTarget& printer,
                          const std::string& job_name, Result<std::string> built, std::int64_t copies) {
  if (!built.ok()) return built.error();
  Result<std::string> job = escpos::Repeat(std::move(built).value(), copies);
  if (!job.ok()) return job.error();
  return queue.Submit(printer, job_name, std::move(job).value());
}

}  // namespace corvane::server
