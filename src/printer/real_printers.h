// The printers as the running agent reaches them.
#pragma once

#include <string>

#include "platform/device_ports.h"
#include "platform/env.h"
#include "platform/spooler.h"
#include "printer/device_turns.h"
#include "printer/printers.h"
#include "printer/transport.h"

namespace corvane::printer {

// Each target reached as TransportFor chooses.
class RealPrinters final : public Printers {
 public:
  // env, spooler and devices must outlive the printers.
  RealPrinters(platform::Env& env, platform::Spooler& spooler, platform::DevicePorts& devices)
      : reach_{env, spooler, devices, turns_} {}
  PrinterStatus Probe(const target::PrintTarget& target) override;
  Status Send(const target::PrintTarget& target, const std::string& job_name,
              const std::string& data) override;
  Attempt ProbeAndSend(const target::PrintTarget& target, const std::string& job_name,
                       const JobSource& source) override;

 private:
  DeviceTurns turns_;
  const Reach reach_;
};

}  // namespace corvane::printer
