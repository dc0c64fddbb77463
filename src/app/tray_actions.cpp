#include "app/tray_actions.h"

#include "escpos/ticket.h"
#include "escpos/tray_ticket.h"
#include "printer/printer_status.h"
#include "printer/spooler_status.h"

namespace corvane::app {

std::string QueueTitle(std::size_t pending) {
  if (pending == 0) return "Cola de impresión: vacía";
  return "Cola de impresión: " + std::to_string(pending) + " pendiente(s)";
}

namespace {

// What the tray shows of a test ticket that was never queued.
Json NotQueued(const Error& e) { return Json{{"state", "failed"}, {"error", e.message}}; }

}  // namespace

Json TestTicket(const config::Config& cfg, platform::ImageDecoder& images, platform::Env& files,
                queue::JobSubmitter& queue) {
  const escpos::TicketParams params = escpos::TestTicketParams();
  escpos::TicketEnv env{images, files};
  env.width_dots = cfg.WidthDots;
  env.logo_path = cfg.Logo;
  Result<std::string> bytes = escpos::BuildTicket(params, env);
  // The fixed ticket passes every bound but the printable width, which a
  // configuration may set beyond what a ticket can use: then nothing is queued
  // and the reason is shown like a failed attempt's.
  if (!bytes.ok()) return NotQueued(bytes.error());
  Result<Json> summary = queue.Submit(params.Printer, "Corvane test", std::move(bytes).value());
  if (!summary.ok()) return NotQueued(summary.error());
  return std::move(summary).value();
}

std::optional<std::string> TestTicketNotice(const Json& summary) {
  const auto state = summary.find("state");
  const std::string word = state != summary.end() && state->is_string() ? state->get<std::string>() : "";
  if (word == "printed") return std::nullopt;
  std::string reason;
  const auto error = summary.find("error");
  if (error != summary.end() && error->is_string()) reason = error->get<std::string>();
  // A failed ticket is not in the queue: saying it will be retried would be false.
  if (word == "failed") return "El ticket de prueba no se imprimió.\nMotivo: " + reason;
  return "El ticket de prueba quedó en cola.\nMotivo: " + reason + "\n\nSe reintentará automáticamente.";
}

std::string StatusReport(platform::Spooler& spooler) {
  Result<std::vector<std::string>> names = spooler.ListPrinters();
  if (!names.ok()) return "No se pudo leer la lista de impresoras: " + names.error().message;
  if (names->empty()) return "No hay impresoras instaladas.";
  std::string report;
  for (const std::string& name : names.value()) {
    const printer::PrinterStatus s = printer::SpoolerStatus(spooler, name);
    report += s.State == "ok" ? "✔  " + name : "✖  " + name + " — " + printer::StatusText(s);
    if (s.Warning == "paper_low") report += "  (poco papel)";
    report += "\n";
  }
  return report;
}

std::string RemoveSiteQuestion(const std::string& origin) {
  return "¿Quitar el permiso de:\n\n" + origin +
         "\n\nVolverá a preguntar la próxima vez que intente imprimir.";
}

std::string SiteTitle(const std::string& origin, bool allowed) { return (allowed ? "✔ " : "✖ ") + origin; }

}  // namespace corvane::app
