// The printer layer as the queue uses it: probe a printer, send it a job.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "printer/printer_status.h"
#include "target/print_target.h"
#include "util/result.h"

namespace corvane::printer {

// A job's bytes, read only once a printer is ready for them: a queued job's
// may be on disk.
using JobSource = std::function<Result<std::shared_ptr<const std::string>>()>;

// What one attempt at a job found and did.
struct Attempt {
  PrinterStatus status;     // the printer's state before sending
  Status outcome;           // the send's; the status's text when it forbade sending
  bool unreadable = false;  // the outcome is the source's error: the bytes could not be read
};

class Printers {
 public:
  virtual ~Printers() = default;
  // Probes the target's state; never fails (failures are states). The
  // status's Printer names what was probed: for the default printer (a target
  // with neither host nor name), the printer found as the default.
  virtual PrinterStatus Probe(const target::PrintTarget& target) = 0;
  // Sends data once to the target; job_name reaches only the spooler.
  virtual Status Send(const target::PrintTarget& target, const std::string& job_name,
                      const std::string& data) = 0;
  // Probes the target and, when the status allows (not Blocking), reads the
  // job from source and sends it where the probe found the printer
  // (ProbedTarget). This one probes and sends apart; a kind that can does
  // both over one connection.
  virtual Attempt ProbeAndSend(const target::PrintTarget& target, const std::string& job_name,
                               const JobSource& source);
};

// An attempt that sends with send once status allows it: the decisions every
// ProbeAndSend makes.
Attempt SendIfReady(PrinterStatus status, const JobSource& source,
                    const std::function<Status(const std::string& data)>& send);

// The target to send to once status, from a probe of target, allows it: the
// default printer named as the probe found it, so that an attempt looks the
// default up once and sends where it probed; any other target as it is.
inline target::PrintTarget ProbedTarget(const target::PrintTarget& target, const PrinterStatus& status) {
  const target::SpoolerPrinter* s = target.spooler();
  if (s == nullptr || !s->name.empty()) return target;
  return target::SpoolerPrinter{status.Printer};
}

}  // namespace corvane::printer
