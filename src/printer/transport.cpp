/*
 * Gives each kind of printer one object with the same three operations: probe, send, and probe
 * then send. TransportFor picks the class from the target's variant. The spooler and network
 * classes mostly pass their arguments on to shared functions, while the device class opens the
 * port itself and takes a turn for its key first, so that probes and jobs do not mix on one line.
 * Each combined operation builds on a status and sends only through the path that status belongs
 * to.
 */
#include "printer/transport.h"

#include <exception>

#include "printer/network_status.h"
#include "printer/spooler_status.h"
#include "printer/transports.h"
#include "util/overload.h"

namespace corvane::printer {
namespace {

class SpoolerTransport final : public Transport {
 public:
  SpoolerTransport(platform::Spooler& spooler, std::string name)
      : spooler_(spooler), name_(std::move(name)) {}

  PrinterStatus Probe() override {
    // Works on a copy, as name_ stays empty for the default printer and the lookup is repeated at
    // each probe.
    std::string name = name_;
    if (name.empty()) {
      Result<std::string> d = spooler_.DefaultPrinter();
      if (!d.ok()) {
        PrinterStatus s;
        s.State = "not_found";
        s.Detail = d.error().message;
        return s;
      }
      name = d.value();
    }
    return SpoolerStatus(spooler_, name);
  }

  Status Send(const std::string& job_name, const std::string& data) override {
    return SpoolerRawPrint(spooler_, name_, job_name, data);
  }

  // The default printer is looked up once: the job goes where the probe found it.
  Attempt ProbeAndSend(const std::string& job_name, const JobSource& source) override {
    const PrinterStatus status = Probe();
    return SendIfReady(status, source, [&](const std::string& data) {
      // An empty name_ would have the default resolved again, and it may have changed since the
      // probe; status.Printer holds the name that was found.
      return SpoolerRawPrint(spooler_, name_.empty() ? status.Printer : name_, job_name, data);
    });
  }

 private:
  platform::Spooler& spooler_;
  const std::string name_;
};

class NetworkTransport final : public Transport {
 public:
  NetworkTransport(platform::Env& env, target::NetworkPrinter printer)
      : env_(env), printer_(std::move(printer)) {}

  PrinterStatus Probe() override { return NetworkStatus(env_, printer_.host, printer_.port); }

  Status Send(const std::string&, const std::string& data) override {
    return RawPrintNetwork(env_, printer_.host, printer_.port, data);
  }

  Attempt ProbeAndSend(const std::string&, const JobSource& source) override {
    return ProbeAndPrintNetwork(env_, printer_.host, printer_.port, source);
  }

 private:
  platform::Env& env_;
  const target::NetworkPrinter printer_;
};

// A printer wired to this computer, opened afresh for each probe and job.
class DeviceTransport final : public Transport {
 public:
  // The key is made from target_, not from the parameter, which has been moved from by then. This
  // needs target_ to stay declared before key_, since members are initialised in order of
  // declaration.
  DeviceTransport(const Reach& reach, target::PrintTarget target)
      : reach_(reach), target_(std::move(target)), key_(target::TargetKey(target_)) {}

  PrinterStatus Probe() override {
    // Empty only when a job holds the key; another probe is waited for. A status screen therefore
    // does not hang for the length of a job.
    const std::optional<DeviceTurns::Turn> turn = reach_.turns.ForProbe(key_);
    if (!turn) {
      // Our own job has the line; the printer is taking it.
      PrinterStatus s = OkStatus(target::TargetAddress(target_));
      s.Detail = "imprimiendo un trabajo";
      return s;
    }
    std::unique_ptr<platform::ByteLink> link;
    return ProbeOpened(link);
  }

  Status Send(const std::string&, const std::string& data) override {
    // Declared before the link so that it is destroyed after it: the device is closed before the
    // next caller gets the turn.
    const DeviceTurns::Turn turn = reach_.turns.ForJob(key_);
    Result<std::unique_ptr<platform::ByteLink>> link = Open();
    if (!link.ok()) return link.error();
    return SendPaced(*link.value(), data);
  }

  // One turn and one opening for both: the port is the job's from the first
  // query to the last byte.
  Attempt ProbeAndSend(const std::string&, const JobSource& source) override {
    const DeviceTurns::Turn turn = reach_.turns.ForJob(key_);
    std::unique_ptr<platform::ByteLink> link;
    const PrinterStatus status = ProbeOpened(link);
    // The lambda dereferences link, which is empty when opening failed. ProbeOpened must therefore
    // report a state other than ok in that case, and SendIfReady must not call the lambda for it.
    return SendIfReady(status, source, [&](const std::string& data) { return SendPaced(*link, data); });
  }

 private:
  // Opens the device into link and asks its state; the caller has the turn.
  // link stays empty when the device cannot be opened.
  PrinterStatus ProbeOpened(std::unique_ptr<platform::ByteLink>& link) {
    PrinterStatus s = OkStatus(target::TargetAddress(target_));
    Result<std::unique_ptr<platform::ByteLink>> opened = Open();
    if (!opened.ok()) {
      s.State = opened.error().cause == ErrorCause::kNotFound ? "not_found" : "error";
      s.Detail = opened.error().message;
      s.Online = false;
      return s;
    }
    link = std::move(opened).value();
    // AskStatus fills s in place, so answers gathered before an exception survive it. The link
    // stays open too, and Online is worked out afterwards from whatever state was reached.
    try {
      AskStatus(*link, s);
    } catch (const std::exception&) {
      // Resources ran out mid-probe; what was learnt so far stands.
    }
    s.Online = s.State == "ok";
    return s;
  }

  Result<std::unique_ptr<platform::ByteLink>> Open() {
    if (const auto* serial = std::get_if<target::SerialPrinter>(&target_.kind())) {
      return reach_.devices.OpenSerial(serial->port, LineOf(*serial));
    }
    // std::get throws for any other kind, so this class must be built only for serial and USB
    // targets.
    return reach_.devices.OpenUsb(std::get<target::UsbPrinter>(target_.kind()).id);
  }

  static platform::SerialSettings LineOf(const target::SerialPrinter& p) {
    using Flow = platform::SerialSettings::Flow;
    switch (p.flow) {
      case target::SerialPrinter::Flow::kNone:
        return {p.baud, Flow::kNone};
      case target::SerialPrinter::Flow::kXonXoff:
        return {p.baud, Flow::kXonXoff};
      case target::SerialPrinter::Flow::kRtsCts:
        break;
    }
    // RTS/CTS leaves the switch by break to end here, which gives the function a return on every
    // path.
    return {p.baud, Flow::kRtsCts};
  }

  // A copy of the struct, but its members are references: the caller's Reach may go away, the
  // objects it names may not.
  const Reach reach_;
  const target::PrintTarget target_;
  const std::string key_;
};

}  // namespace

std::unique_ptr<Transport> TransportFor(const Reach& reach, const target::PrintTarget& target) {
  // The exact overloads win over the generic one, so a kind added to the variant would compile and
  // land in DeviceTransport. The return types are spelled out because std::visit needs the same
  // type from every branch.
  return std::visit(Overload{[&](const target::SpoolerPrinter& p) -> std::unique_ptr<Transport> {
                               return std::make_unique<SpoolerTransport>(reach.spooler, p.name);
                             },
                             [&](const target::NetworkPrinter& p) -> std::unique_ptr<Transport> {
                               return std::make_unique<NetworkTransport>(reach.env, p);
                             },
                             [&](const auto&) -> std::unique_ptr<Transport> {
                               return std::make_unique<DeviceTransport>(reach, target);
                             }},
                    target.kind());
}

}  // namespace corvane::printer
