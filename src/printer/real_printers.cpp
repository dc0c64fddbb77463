/*
 * Forwards each call to a transport that TransportFor picks for the target; nothing is kept
 * between calls except reach_, through which they share the device turns.
 */
#include "printer/real_printers.h"

namespace corvane::printer {

PrinterStatus RealPrinters::Probe(const target::PrintTarget& target) {
  return TransportFor(reach_, target)->Probe();
}

// Replaces the base's separate probe and send, leaving the transport to combine them.
Attempt RealPrinters::ProbeAndSend(const target::PrintTarget& target, const std::string& job_name,
                                   const JobSource& source) {
  return TransportFor(reach_, target)->ProbeAndSend(job_name, source);
}

Status RealPrinters::Send(const target::PrintTarget& target, const std::string& job_name,
                          const std::string& data) {
  return TransportFor(reach_, target)->Send(job_name, data);
}

}  // namespace corvane::printer
