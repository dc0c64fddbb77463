// The printers as the running agent reaches them.
#pragma once

#include <string>

#include "platform/env.h"
#include "platform/spooler.h"
#include "printer/printers.h"

namespace corvane::printer {

// Each target reached as TransportFor chooses.
class RealPrinters final : public Printers {
 public:
  // env and spooler must outlive the printers.
  RealPrinters(platform::Env& env, platform::Spooler& spooler) : env_(env), spooler_(spooler) {}
  PrinterStatus Probe(const target::PrintTarget& target) override;
  Status Send(const target::PrintTarget& target, const std::string& job_name,
              const std::string& data) override;

 private:
  platform::Env& env_;
  platform::Spooler& spooler_;
};

}  // namespace corvane::printer
