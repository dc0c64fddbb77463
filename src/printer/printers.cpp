/*
 * Decides whether a probed printer gets its job. ProbeAndSend supplies the status and the sending
 * step, and SendIfReady stops at the first obstacle: a blocking status, then an unreadable source.
 */
#include "printer/printers.h"

namespace corvane::printer {

Attempt SendIfReady(PrinterStatus status, const JobSource& source,
                    const std::function<Status(const std::string& data)>& send) {
  Attempt a{std::move(status), Status::Ok()};
  if (Blocking(a.status)) {
    a.outcome = MakeError(StatusText(a.status));
    return a;
  }
  Result<std::shared_ptr<const std::string>> bytes = source();
  if (!bytes.ok()) {
    a.outcome = bytes.error();
    a.unreadable = true;
    return a;
  }
  a.outcome = send(*bytes.value());
  return a;
}

Attempt Printers::ProbeAndSend(const target::PrintTarget& target, const std::string& job_name,
                               const JobSource& source) {
  const PrinterStatus status = Probe(target);
  // SendIfReady gets its own copy of status, so the lambda can still read this one.
  return SendIfReady(status, source, [&](const std::string& data) {
    return Send(ProbedTarget(target, status), job_name, data);
  });
}

}  // namespace corvane::printer
