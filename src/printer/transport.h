// How one kind of printer is reached: its state asked and a job handed to it.
// TransportFor is the one place that chooses by the kind of target.
#pragma once

#include <memory>
#include <string>

#include "platform/device_ports.h"
#include "platform/env.h"
#include "platform/spooler.h"
#include "printer/device_turns.h"
#include "printer/printer_status.h"
#include "printer/printers.h"
#include "target/print_target.h"
#include "util/result.h"

namespace corvane::printer {

class Transport {
 public:
  virtual ~Transport() = default;
  // The printer's state; failures are states, never errors. The status's
  // Printer names what was probed.
  virtual PrinterStatus Probe() = 0;
  // Hands data to the printer once; job_name reaches only the spooler.
  virtual Status Send(const std::string& job_name, const std::string& data) = 0;
  // Probes, then sends what source gives when the status allows
  // (SendIfReady), over one connection where the kind has them.
  virtual Attempt ProbeAndSend(const std::string& job_name, const JobSource& source) = 0;
};

// What the transports reach printers through; each must outlive them.
struct Reach {
  platform::Env& env;
  platform::Spooler& spooler;
  platform::DevicePorts& devices;
  DeviceTurns& turns;
};

// A spooler printer (the empty name standing for the default printer: probed
// as the one found, "not_found" with an empty printer when there is none), a
// network printer (NetworkStatus and RawPrintNetwork), or a serial or USB one
// (DeviceStatus and SendToDevice, one caller at a time by reach.turns).
std::unique_ptr<Transport> TransportFor(const Reach& reach, const target::PrintTarget& target);

}  // namespace corvane::printer
