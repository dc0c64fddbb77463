#include "printer/real_printers.h"

#include "printer/network_status.h"
#include "printer/spooler_status.h"
#include "printer/transports.h"

namespace corvane::printer {

PrinterStatus PrinterStatusOf(platform::Env& env, platform::Spooler& spooler,
                              const target::PrintTarget& target) {
  if (const target::NetworkPrinter* n = target.network()) return NetworkStatus(env, n->host, n->port);
  std::string name = target.spooler()->name;
  if (name.empty()) {
    Result<std::string> d = spooler.DefaultPrinter();
    if (!d.ok()) {
      PrinterStatus s;
      s.State = "not_found";
      s.Detail = d.error().message;
      return s;
    }
    name = d.value();
  }
  return SpoolerStatus(spooler, name);
}

PrinterStatus RealPrinters::Probe(const target::PrintTarget& target) {
  return PrinterStatusOf(env_, spooler_, target);
}

Status RealPrinters::Send(const target::PrintTarget& target, const std::string& job_name,
                          const std::string& data) {
  return SendNow(env_, spooler_, target, job_name, data);
}

}  // namespace corvane::printer
