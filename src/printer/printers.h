// The printer layer as the queue uses it: probe a printer, send it a job.
#pragma once

#include <string>

#include "printer/printer_status.h"
#include "target/print_target.h"
#include "util/result.h"

namespace corvane::printer {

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
};

// The target to send to once status, from a probe of target, allows it: the
// default printer named as the probe found it, so that an attempt looks the
// default up once and sends where it probed; any other target as it is.
inline target::PrintTarget ProbedTarget(const target::PrintTarget& target, const PrinterStatus& status) {
  const target::SpoolerPrinter* s = target.spooler();
  if (s == nullptr || !s->name.empty()) return target;
  return target::SpoolerPrinter{status.Printer};
}

}  // namespace corvane::printer
