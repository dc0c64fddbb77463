#include "server/printer_methods.h"

#include "server/subscriptions.h"

namespace corvane::server {
namespace {

// The printer member of params, as far as it reads.
target::PrintTarget TargetOfParams(std::string_view raw_params) {
  target::PrintTarget target;
  Result<Json> params = ParseParams(raw_params);
  if (!params.ok()) return target;
  ObjectDecoder d(params.value(), "params");
  // The status is dropped on purpose: a printer that does not read leaves the target as far as it
  // was filled.
  if (const Json* printer = d.Member("printer")) (void)target::ReadTarget(*printer, target);
  return target;
}

}  // namespace

Result<Json> FindPrinters(platform::Spooler& spooler, platform::DevicePorts& devices) {
  Result<std::vector<std::string>> names = spooler.ListPrinters();
  if (!names.ok()) return names.error();
  Json list = Json::array();
  for (const std::string& name : names.value()) list.push_back(name);
  for (const platform::FoundDevice& d : devices.List()) {
    // A serial port's line settings are the page's to choose.
    Json entry = Json::object();
    entry["name"] = d.description;
    entry[d.kind == platform::FoundDevice::Kind::kSerial ? "serial" : "usb"] = d.id;
    list.push_back(std::move(entry));
  }
  return list;
}

Result<Json> GetDefaultPrinter(platform::Spooler& spooler) {
  Result<std::string> name = spooler.DefaultPrinter();
  if (!name.ok()) return name.error();
  return Json(name.value());
}

Json PrinterStatusOfParams(printer::Printers& printers, std::string_view raw_params) {
  const target::PrintTarget target = TargetOfParams(raw_params);
  return printer::StatusToJson(printers.Probe(target), target::TargetKey(target));
}

void AddPrinterMethods(MethodTable& table, platform::Spooler& spooler, platform::DevicePorts& devices,
                       printer::Printers& printers) {
  table.Add("printers.find",
            [&spooler, &devices](Connection&, std::string_view) { return FindPrinters(spooler, devices); });
  table.Add("printers.getDefault",
            [&spooler](Connection&, std::string_view) { return GetDefaultPrinter(spooler); });
  table.Add("printers.status", [&printers](Connection&, std::string_view params) -> Result<Json> {
    return PrinterStatusOfParams(printers, params);
  });
  table.Add("printers.subscribe", Subscribe);
}

}  // namespace corvane::server
