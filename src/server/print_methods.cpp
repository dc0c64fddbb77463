#include "server/print_methods.h"

#include <algorithm>
#include <optional>

#include "escpos/copies.h"
#include "escpos/raw_data.h"
#include "escpos/ticket.h"

namespace corvane::server {

Result<Json> PrintMethod(std::string_view params, JobSubmitter& queue) {
  Result<Json> v = ParseParams(params);
  if (!v.ok()) return v.error();
  Result<escpos::PrintParams> p = escpos::DecodePrintParams(v.value());
  if (!p.ok()) return p.error();
  Result<std::string> data = escpos::DecodeAll(p->Data);
  if (!data.ok()) return data.error();
  Result<std::string> job = escpos::Repeat(std::move(data).value(), p->Copies);
  if (!job.ok()) return job.error();
  return queue.Submit(p->Printer, p->Job, std::move(job).value());
}

Json OpenDrawerMethod(std::string_view params, const Config& cfg, JobSubmitter& queue) {
  // Whatever target could be read is used; with none, the default printer.
  PrintTarget target;
  if (Result<Json> v = ParseParams(params); v.ok()) {
    ObjectDecoder d(v.value(), "openDrawer");
    if (const Json* m = d.Member("printer"); m != nullptr) (void)ReadTarget(*m, target);
  }
  return queue.Submit(target, "drawer", escpos::DrawerJob(cfg.WidthDots));
}

namespace {

// Whether building the ticket decodes pictures.
bool HasPictures(const escpos::TicketParams& p, const escpos::TicketEnv& env) {
  if (env.images == nullptr) return false;
  if (p.Logo && !env.logo_path.empty()) return true;
  return std::any_of(p.Lines.begin(), p.Lines.end(),
                     [](const escpos::TicketOp& op) { return op.T == "image"; });
}

}  // namespace

Result<Json> TicketMethod(std::string_view params, const Config& cfg, JobSubmitter& queue,
                          platform::ImageDecoder* images, HeavyWork& work) {
  Result<Json> v = ParseParams(params);
  if (!v.ok()) return v.error();
  Result<escpos::TicketParams> p = escpos::DecodeTicketParams(v.value());
  if (!p.ok()) return p.error();
  escpos::TicketEnv env;
  env.images = images;
  env.width_dots = cfg.WidthDots;
  env.logo_path = cfg.Logo;
  std::optional<Result<HeavyWork::Slot>> slot;
  if (HasPictures(p.value(), env)) {
    slot.emplace(work.Enter());
    if (!slot->ok()) return slot->error();
  }
  Result<std::string> ticket = escpos::BuildTicket(p.value(), env);
  slot.reset();
  if (!ticket.ok()) return ticket.error();
  Result<std::string> job = escpos::Repeat(std::move(ticket).value(), p->Copies);
  if (!job.ok()) return job.error();
  return queue.Submit(p->Printer, p->Job, std::move(job).value());
}

void AddPrintMethods(MethodTable& table, const Config& cfg, JobSubmitter& queue,
                     platform::ImageDecoder* images, HeavyWork& work) {
  table.Add("print", [&queue](Connection&, std::string_view params) { return PrintMethod(params, queue); });
  table.Add("openDrawer", [&cfg, &queue](Connection&, std::string_view params) -> Result<Json> {
    return OpenDrawerMethod(params, cfg, queue);
  });
  table.Add("ticket", [&cfg, &queue, images, &work](Connection&, std::string_view params) {
    return TicketMethod(params, cfg, queue, images, work);
  });
}

}  // namespace corvane::server
