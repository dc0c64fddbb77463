#include "printer/transport.h"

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

 private:
  platform::Env& env_;
  const target::NetworkPrinter printer_;
};

}  // namespace

std::unique_ptr<Transport> TransportFor(platform::Env& env, platform::Spooler& spooler,
                                        const target::PrintTarget& target) {
  return std::visit(Overload{[&](const target::SpoolerPrinter& p) -> std::unique_ptr<Transport> {
                               return std::make_unique<SpoolerTransport>(spooler, p.name);
                             },
                             [&](const target::NetworkPrinter& p) -> std::unique_ptr<Transport> {
                               return std::make_unique<NetworkTransport>(env, p);
                             }},
                    target.kind());
}

}  // namespace corvane::printer
