#include "app/tray_actions.h"

#include "escpos/ticket.h"
#include "escpos/tray_ticket.h"
#include "printer/printer_status.h"
#include "printer/spooler_status.h"
#include "util/overload.h"

namespace corvane::app {

std::string ReadyNotice(int port) {
  return "Corvane está listo para imprimir (puerto " + std::to_string(port) + ")";
}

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

namespace {

std::string StringField(const Json& summary, const char* name) {
  const auto it = summary.find(name);
  return it != summary.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

std::string TestTicketNotice(const Json& summary, const std::string& printer) {
  const std::string state = StringField(summary, "state");
  const std::string reason = StringField(summary, "error");
  if (state == "printed") return "Ticket de prueba impreso en " + printer;
  // A failed ticket is not in the queue: saying it will be retried would be false.
  if (state == "failed") return "El ticket de prueba no se imprimió: " + reason;
  if (state == "printing") return "El ticket de prueba se sigue imprimiendo en " + printer;
  return "El ticket de prueba quedó en cola: " + reason + ". Se reintentará automáticamente.";
}

std::string PrinterLabel(const target::PrintTarget& target) {
  return std::visit(
      Overload{[](const target::SpoolerPrinter& p) {
                 return p.name.empty() ? "impresora predeterminada" : p.name;
               },
               [&](const auto& p) { return p.name.empty() ? target::TargetAddress(target) : p.name; }},
      target.kind());
}

std::string AgeText(std::chrono::seconds age) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(age).count();
  if (minutes < 1) return "hace menos de 1 min";
  if (minutes < 60) return "hace " + std::to_string(minutes) + " min";
  return "hace " + std::to_string(minutes / 60) + " h";
}

bool Failing(const queue::LiveJob& job) {
  // A retry under way still counts: the icon does not clear for the moment
  // each attempt takes, only once one succeeds.
  return job.attempts > 0 && !job.error.empty();
}

std::string JobRowTitle(const queue::LiveJob& job, const Time& now) {
  std::string why = job.error;
  if (job.state == queue::JobState::kPrinting) {
    why = "imprimiendo";
  } else if (why.empty()) {
    why = "en espera";
  }
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now.Since(job.created));
  return PrinterLabel(job.target) + " · " + AgeText(age) + " · " + why;
}

std::string FailingTooltip(std::size_t waiting, const queue::LiveJob& oldest_failing) {
  return std::to_string(waiting) + (waiting == 1 ? " trabajo" : " trabajos") +
         " sin imprimir: " + PrinterLabel(oldest_failing.target) + " — " + oldest_failing.error;
}

std::string StatusReport(platform::Spooler& spooler) {
  Result<std::vector<std::string>> names = spooler.ListPrinters();
  if (!names.ok()) return "No se pudo leer la lista de impresoras: " + names.error().message;
  if (names->empty()) return "No hay impresoras instaladas.";
  std::string report;
  for (const std::string& name : names.value()) {
    const printer::PrinterStatus s = printer::SpoolerStatus(spooler, name);
    // The conditional covers the whole line, so the reason is added only for a printer that is not
    // ok. The paper warning below is separate and can follow either form, as in an open door with
    // little paper left.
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
