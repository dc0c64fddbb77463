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
  // Probes the target's state; never fails (failures are states).
  virtual PrinterStatus Probe(const target::PrintTarget& target) = 0;
  // Sends data once to the target; job_name reaches only the spooler.
  virtual Status Send(const target::PrintTarget& target, const std::string& job_name,
                      const std::string& data) = 0;
};

}  // namespace corvane::printer
